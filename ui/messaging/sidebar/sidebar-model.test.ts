import { describe, expect, it } from "vitest";
import type { Channel } from "../chat-api/wire";
import { channelRows, dmKey, dmLabel, navEntries, personRows, workspaceBadgeLetter } from "./sidebar-model";
import { sidebarKeyAction } from "./sidebar-keys";

const ch = (patch: Partial<Channel> & { id: string }): Channel => ({
  name: patch.id,
  is_dm: false,
  is_public: true,
  org_id: "o",
  created_at: "",
  ...patch,
});

describe("navigation entries", () => {
  it("has no Invitations entry without pending invitations", () => {
    expect(navEntries("home", 0).map((entry) => entry.label)).toEqual(["Home", "Activity", "Tasks", "Files", "Apps"]);
  });

  it("shows Invitations with the count and marks the shown view", () => {
    const entries = navEntries("files", 3);
    expect(entries.at(-1)).toEqual({ key: "invites", label: "Invitations", active: false, badge: 3 });
    expect(entries.filter((entry) => entry.active).map((entry) => entry.key)).toEqual(["files"]);
  });
});

describe("channel rows", () => {
  it("shows badges on unselected channels only, and a lock for private ones", () => {
    const rows = channelRows([ch({ id: "a", unread_count: 4 }), ch({ id: "b", unread_count: 2, is_public: false })], "a");
    expect(rows).toEqual([
      { id: "a", name: "a", isPrivate: false, selected: true, badge: 0 },
      { id: "b", name: "b", isPrivate: true, selected: false, badge: 2 },
    ]);
  });
});

describe("direct messages", () => {
  it.each([
    [{ dm_other_user_name: "Sam Rivera", dm_other_user_email: "sam@x" }, "Sam Rivera", "sam@x"],
    [{ dm_other_user_email: "sam@x" }, "sam@x", "sam@x"],
    [{}, "sam-and-demo", "sam-and-demo"],
    [{ name: "plain" }, "plain", "plain"],
  ])("%o is labelled %s and keyed %s", (patch, label, key) => {
    const channel = ch({ id: "d", name: "DM-sam-and-demo", is_dm: true, ...patch });
    expect(dmLabel(channel)).toBe(label);
    expect(dmKey(channel)).toBe(key);
  });

  const members = [
    { id: "me", email: "demo@x", first_name: "Demo", last_name: "User" },
    { id: "u2", email: "Sam@X", first_name: "sam", last_name: "Rivera", presence: "unknown" },
    { id: "u3", email: "zoe@x", first_name: "Zoe", last_name: "" },
  ];

  it("offers members without a conversation, never oneself, and matches e-mails case-insensitively", () => {
    const rows = personRows({
      directMessages: [ch({ id: "dm1", name: "DM-x", is_dm: true, dm_other_user_email: "sam@x", dm_other_user_name: "Sam Rivera", unread_count: 2 })],
      members,
      presence: { u2: "online", u3: "away", stranger: "online" },
      currentUserId: "me",
      selectedChannelId: null,
    });
    expect(rows.map((row) => [row.kind, row.id, row.label, row.initial, row.dot, row.memberId, row.badge])).toEqual([
      ["conversation", "dm1", "Sam Rivera", "S", "online", "u2", 2],
      ["member", "u3", "Zoe", "Z", "away", "u3", 0],
    ]);
  });

  it("draws an empty ring for a conversation whose person is not a member", () => {
    const [row] = personRows({
      directMessages: [ch({ id: "dm9", name: "DM-gone@x", is_dm: true })],
      members,
      presence: {},
      currentUserId: "me",
      selectedChannelId: "dm9",
    });
    expect(row).toMatchObject({ label: "gone@x", dot: "ring", memberId: null, selected: true, badge: 0 });
  });
});

describe("workspace badge", () => {
  it.each([
    ["orbisk Demo", "O"],
    ["", "A"],
  ])("%s shows %s", (name, letter) => {
    expect(workspaceBadgeLetter(name)).toBe(letter);
  });
});

describe("sidebar keys", () => {
  const key = (key: string, mods: Partial<Record<"ctrlKey" | "metaKey" | "altKey" | "shiftKey", boolean>> = {}) => ({
    key,
    ctrlKey: false,
    metaKey: false,
    altKey: false,
    shiftKey: false,
    ...mods,
  });
  it.each([
    [key("b", { ctrlKey: true }), "toggle-sidebar"],
    [key("B", { metaKey: true }), "toggle-sidebar"],
    [key("b"), null],
    [key("ArrowUp", { altKey: true }), "previous-channel"],
    [key("ArrowDown", { altKey: true }), "next-channel"],
    [key("ArrowUp", { altKey: true, shiftKey: true }), "previous-unread"],
    [key("ArrowDown", { altKey: true, shiftKey: true }), "next-unread"],
    [key("ArrowDown", { altKey: true, ctrlKey: true }), null],
    [key("ArrowDown"), null],
  ])("%o does %s", (event, action) => {
    expect(sidebarKeyAction(event)).toBe(action);
  });
});
