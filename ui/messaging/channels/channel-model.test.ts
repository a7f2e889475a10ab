import { describe, expect, it } from "vitest";
import {
  addCandidates,
  applyPresence,
  channelAvatar,
  channelKind,
  createChannelBody,
  describeAs,
  emptyCandidatesText,
  mayManage,
  memberInitials,
  memberName,
  readMembers,
  renameTo,
  sharedChannelChanges,
  type ChannelMember,
} from "./channel-model";

const person = (id: string, first: string, last: string, email: string): ChannelMember => ({ id, first_name: first, last_name: last, email, presence: "unknown" });

describe("channel model", () => {
  it.each([
    [{ name: "DM-Sam Lee", is_dm: true, is_public: false }, { typeLabel: "Direct Message", headingLabel: "Conversation", heading: "DM-Sam Lee" }, "D"],
    [{ name: "general", is_dm: false, is_public: true }, { typeLabel: "Public", headingLabel: "Channel", heading: "#general" }, "#"],
    [{ name: "secret", is_dm: false, is_public: false }, { typeLabel: "Private", headingLabel: "Channel", heading: "#secret" }, "#"],
    [{ name: "", is_dm: true, is_public: false }, { typeLabel: "Direct Message", headingLabel: "Conversation", heading: "" }, "#"],
  ])("labels %j", (channel, kind, avatar) => {
    expect(channelKind(channel)).toEqual(kind);
    expect(channelAvatar(channel)).toBe(avatar);
  });

  it.each([
    [person("1", "Ada", "Lovelace", "ada@x.dev"), "Ada Lovelace", "AL"],
    [person("2", "", "", "zed@x.dev"), "zed@x.dev", "Z"],
    [person("3", "Mononym", "", "m@x.dev"), "Mononym", "M"],
  ])("names and initials of %j", (member, name, initials) => {
    expect(memberName(member)).toBe(name);
    expect(memberInitials(member)).toBe(initials);
  });

  it.each([
    ["the creator", { is_dm: false, created_by: "u1" }, "u1", "member", true],
    ["another member", { is_dm: false, created_by: "u1" }, "u2", "member", false],
    ["an admin", { is_dm: false, created_by: "u1" }, "u2", "admin", true],
    ["the owner", { is_dm: false, created_by: "u1" }, "u2", "owner", true],
    ["anyone on a direct message", { is_dm: true, created_by: "u1" }, "u1", "owner", false],
    ["no user", { is_dm: false, created_by: "u1" }, null, "owner", false],
  ])("may %s manage the channel", (_who, channel, user, role, expected) => {
    expect(mayManage(channel, user, role)).toBe(expected);
  });

  it.each([
    ["the same name", "ops", "ops", null],
    ["spaces only", "   ", "ops", null],
    ["a padded new name", "  ops-2 ", "ops", "ops-2"],
    ["the same name padded", " ops ", "ops", "ops"],
  ])("renames to %s", (_case, draft, current, expected) => {
    expect(renameTo(draft, current)).toBe(expected);
  });

  it.each([
    ["unchanged", "About", "About", undefined],
    ["cleared", "  ", "About", null],
    ["set", " New ", null, "New"],
    ["still empty", "", null, undefined],
  ])("describes when %s", (_case, draft, current, expected) => {
    expect(describeAs(draft, current)).toBe(expected);
  });

  it("builds the create body only for a name that is not blank", () => {
    expect(createChannelBody({ name: "   ", description: "x", isPublic: true }, "o1")).toBeNull();
    expect(createChannelBody({ name: " team ", description: "  ", isPublic: false }, "o1")).toEqual({ name: "team", description: null, isPublic: false, orgId: "o1" });
  });

  it("offers workspace members not in the channel, matched by name or e-mail", () => {
    const workspace = [person("1", "Ada", "Lovelace", "ada@x.dev"), person("2", "Sam", "Lee", "sam@x.dev"), person("3", "Kim", "Park", "kp@y.dev")];
    expect(addCandidates(workspace, [{ id: "1" }], "").map((m) => m.id)).toEqual(["2", "3"]);
    expect(addCandidates(workspace, [{ id: "1" }], " LEE").map((m) => m.id)).toEqual(["2"]);
    expect(addCandidates(workspace, [{ id: "1" }], "y.dev").map((m) => m.id)).toEqual(["3"]);
    expect(emptyCandidatesText(0)).toBe("No org members found");
    expect(emptyCandidatesText(3)).toBe("All org members are already in this channel");
  });

  it("reads members and applies presence; anything unknown shows as unknown", () => {
    const members = readMembers({ members: [{ id: 7, first_name: "A", last_name: "B", email: "a@b" }, { first_name: "no id" }, "junk"] });
    expect(members).toEqual([person("7", "A", "B", "a@b")]);
    expect(applyPresence(members, [{ userId: "7", presence: "busy" }])[0]?.presence).toBe("unknown");
    expect(applyPresence(members, [{ userId: 7, presence: "away" }])[0]?.presence).toBe("away");
  });

  it("takes only the shared fields of a pushed channel change", () => {
    expect(sharedChannelChanges({ name: "ops", description: null, unread_count: 9, last_read_seq: 4 })).toEqual({ name: "ops", description: null });
    expect(sharedChannelChanges("nope")).toBeNull();
  });
});
