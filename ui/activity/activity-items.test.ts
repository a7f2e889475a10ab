import { describe, expect, it } from "vitest";
import {
  activityLabel,
  activityVerb,
  actorInitials,
  appendOlder,
  filterItems,
  readActivityItem,
  readActivityPage,
  timestampLabel,
  unreadIds,
  type ActivityFilter,
  type ActivityItem,
} from "./activity-items";

const NOW = new Date(2026, 5, 17, 15, 30, 0).getTime(); // a Wednesday, 15:30 local time

function item(id: string, kind = "mention", unread = false): ActivityItem {
  const read = readActivityItem({ id, kind, unread }, NOW);
  if (!read) throw new Error("fixture item did not read");
  return read;
}

describe("readActivityItem", () => {
  it("reads camel-case keys before snake-case ones", () => {
    const read = readActivityItem(
      {
        id: 7,
        kind: "reaction",
        sourceType: "reaction",
        source_type: "ignored",
        source_id: 41,
        channel_id: "c1",
        channelName: "general",
        is_dm: false,
        message_id: 41,
        threadId: null,
        thread_id: 40,
        actor_user_id: "u2",
        actor_name: "  Sam Rivera ",
        actorEmail: "sam@orbisk.dev",
        preview_text: " <p>ship it</p> ",
        emoji: "👍",
        occurred_at: NOW - 30_000,
        unread: true,
      },
      NOW,
    );
    expect(read).toEqual({
      id: "7",
      kind: "reaction",
      sourceType: "reaction",
      sourceId: "41",
      channelId: "c1",
      channelName: "general",
      isDm: false,
      messageId: "41",
      threadId: "40",
      actor: { id: "u2", name: "Sam Rivera", email: "sam@orbisk.dev" },
      previewText: "<p>ship it</p>",
      emoji: "👍",
      occurredAt: NOW - 30_000,
      timestampLabel: "Just now",
      unread: true,
    });
  });

  it.each([
    ["no name, an address", { actorEmail: "robin@example.test" }, "robin", "R"],
    ["no name and no address", {}, "Someone", "S"],
    ["a blank name", { actorName: "   ", actor_email: "kim@x.test" }, "kim", "K"],
  ])("names the actor with %s", (_case, fields, name, initials) => {
    const read = readActivityItem({ id: "1", ...fields }, NOW);
    expect(read?.actor.name).toBe(name);
    expect(actorInitials(read?.actor.name ?? "")).toBe(initials);
  });

  it("fills the defaults of a bare item", () => {
    const read = readActivityItem({ id: "9" }, NOW);
    expect(read).toMatchObject({ sourceType: "message", sourceId: "9", channelId: "", channelName: "", isDm: false, messageId: null, threadId: null, previewText: "Activity unavailable.", emoji: null, occurredAt: 0, timestampLabel: "Recently", unread: false });
    expect(read?.actor.id).toBe("unknown");
  });

  it.each([[null], ["x"], [{ kind: "mention" }], [{ id: "" }]])("drops %j", (raw) => {
    expect(readActivityItem(raw, NOW)).toBeNull();
  });
});

describe("actorInitials", () => {
  it.each([
    ["Sam Rivera", "SR"],
    ["ada lovelace byron", "AL"],
    ["Someone", "S"],
    ["  ", "?"],
  ])("%s gives %s", (name, initials) => {
    expect(actorInitials(name)).toBe(initials);
  });
});

describe("texts of the kinds", () => {
  it.each([
    ["mention", null, "mentioned you", "Mention"],
    ["channel_mention", null, "mentioned the channel", "Mention"],
    ["here_mention", null, "mentioned people here", "Mention"],
    ["keyword", null, "matched your keyword", "Keyword match"],
    ["thread_reply", null, "replied in a thread", "Thread reply"],
    ["reaction", "🎉", "reacted 🎉", "Reaction"],
    ["reaction", null, "reacted", "Reaction"],
  ])("%s (emoji %s) reads %s / %s", (kind, emoji, verb, label) => {
    expect(activityVerb({ kind, emoji })).toBe(verb);
    expect(activityLabel(kind)).toBe(label);
  });
});

describe("filterItems", () => {
  const list = ["mention", "channel_mention", "here_mention", "keyword", "thread_reply", "reaction"].map((kind, i) => item(String(i), kind));
  it.each<[ActivityFilter, string[]]>([
    ["All", ["0", "1", "2", "3", "4", "5"]],
    ["Mentions", ["0", "1", "2"]],
    ["Reactions", ["5"]],
    ["Threads", ["4"]],
    ["Keywords", ["3"]],
  ])("%s keeps %j", (filter, ids) => {
    expect(filterItems(list, filter).map((i) => i.id)).toEqual(ids);
  });

  it("shows nothing for reactions on a list without any", () => {
    expect(filterItems([item("1", "mention")], "Reactions")).toEqual([]);
  });
});

describe("timestampLabel", () => {
  const at = (y: number, m: number, d: number, h = 12, min = 0) => new Date(y, m, d, h, min).getTime();
  it.each([
    ["zero", 0, "Recently"],
    ["not a number", Number.NaN, "Recently"],
    ["10 s ago", NOW - 10_000, "Just now"],
    ["30 s ago", NOW - 30_000, "Just now"],
    ["61 s ago", NOW - 61_000, "1m ago"],
    ["59 min ago", NOW - 59 * 60_000, "59m ago"],
    ["yesterday evening", at(2026, 5, 16, 22, 5), "Yesterday"],
    ["three days ago", at(2026, 5, 14), new Date(at(2026, 5, 14)).toLocaleDateString(undefined, { weekday: "long" })],
    ["a month ago", at(2026, 4, 10), new Date(at(2026, 4, 10)).toLocaleDateString(undefined, { month: "short", day: "numeric" })],
  ])("%s gives %s", (_case, value, label) => {
    expect(timestampLabel(value, NOW)).toBe(label);
  });

  it("reads earlier today as the time", () => {
    const earlier = at(2026, 5, 17, 9, 5);
    expect(timestampLabel(earlier, NOW)).toBe(new Date(earlier).toLocaleTimeString(undefined, { hour: "numeric", minute: "2-digit" }));
  });

  it("gives the same label for seconds and milliseconds", () => {
    const ms = at(2026, 5, 15, 8, 0);
    expect(timestampLabel(Math.floor(ms / 1000), NOW)).toBe(timestampLabel(ms, NOW));
    expect(timestampLabel(Math.floor((NOW - 5 * 60_000) / 1000), NOW)).toBe("5m ago");
  });
});

describe("pages", () => {
  it("reads the answer with its cursor, and a missing list as none", () => {
    const page = readActivityPage({ activity: [{ id: 3 }, null, { id: "2" }], next_cursor: 2, has_more: true }, NOW);
    expect(page.items.map((i) => i.id)).toEqual(["3", "2"]);
    expect(page.nextCursor).toBe("2");
    expect(page.hasMore).toBe(true);
    expect(readActivityPage({}, NOW)).toEqual({ items: [], nextCursor: null, hasMore: false });
  });

  it("appends only the items of an older page not already shown, in their order", () => {
    const merged = appendOlder([item("9"), item("8")], [item("8"), item("7"), item("9"), item("6"), item("7")]);
    expect(merged.map((i) => i.id)).toEqual(["9", "8", "7", "6"]);
  });

  it("marks the unread items of a page, dropping blank ids", () => {
    expect(unreadIds([item("1", "mention", true), item("2"), { id: "  ", unread: true }, { id: " 4 ", unread: true }])).toEqual(["1", "4"]);
  });
});
