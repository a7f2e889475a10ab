import { describe, expect, it } from "vitest";
import type { Channel } from "../../messaging/chat-api/wire";
import {
  applyChannelChanges,
  applyNewMessage,
  applyReadMarks,
  applyUnread,
  fallbackChannel,
  latestSeqOfChannel,
  markReadInList,
  mergePresence,
  presenceQueryIds,
  regularChannels,
} from "./channel-list";

const channel = (id: string, extra: Partial<Channel> = {}): Channel => ({
  id, name: id, is_dm: false, is_public: true, org_id: "o1", created_at: "2024-01-01T00:00:00Z", unread_count: 0, ...extra,
});

describe("latest sequence of a channel", () => {
  it.each([
    [{ last_message_id: 42, last_message_seq: 7 }, 42],
    [{ last_message_id: "42" }, 42],
    [{ last_message_id: "abc", last_message_seq: "9" }, 9],
    [{ last_message_id: 0, last_message_seq: 3 }, 3],
    [{}, 0],
  ])("%j → %i", (fields, expected) => {
    expect(latestSeqOfChannel(channel("c", fields as Partial<Channel>))).toBe(expected);
  });
});

describe("read marks and unread counts", () => {
  it.each([
    ["read up to the latest", { unread_count: 5, last_message_seq: 120, last_read_seq: "100" }, 120, { unread_count: 0, last_read_seq: 120 }],
    ["newer than the mark", { unread_count: 5, last_message_seq: 121 }, 120, { unread_count: 5 }],
    ["no latest sequence", { unread_count: 5 }, 120, { unread_count: 5 }],
  ])("applies read marks to a loaded list: %s", (_case, fields, mark, expected) => {
    const [result] = applyReadMarks([channel("c", fields as Partial<Channel>)], new Map([["c", mark]]));
    expect(result).toMatchObject(expected);
  });

  it.each([
    ["count at the read mark is stale", 5, 120, { unread_count: 0, last_message_seq: 120 }],
    ["count past the read mark shows", 5, 121, { unread_count: 5, last_message_seq: 121 }],
    ["an ack stores its sequence", 0, 119, { unread_count: 0, last_message_seq: 119 }],
    ["an absent count is kept absent", undefined, 130, { unread_count: undefined, last_message_seq: 130 }],
    ["no sequence falls back to the channel's", 4, undefined, { unread_count: 0, last_message_seq: 110 }],
  ])("%s", (_case, count, seq, expected) => {
    const list = [channel("c", { last_message_seq: 110, unread_count: 1 }), channel("other", { unread_count: 2 })];
    const [result, other] = applyUnread(list, new Map([["c", 120]]), "c", count, seq);
    expect(result).toMatchObject(expected);
    expect(other).toBe(list[1]);
  });

  it.each([
    [true, 0],
    [false, 3],
  ])("a new message while open=%s keeps the count at %i and records the message", (isOpen, count) => {
    const [result] = applyNewMessage([channel("c", { unread_count: 3 })], "c", { id: 77, text: "<p>x</p>", user_id: 5, timestamp: "1000" }, isOpen);
    expect(result).toMatchObject({
      unread_count: count, last_message_id: "77", last_message_seq: 77, last_message_text: "<p>x</p>", last_message_user_id: "5", last_message_timestamp: 1000,
    });
  });

  it("marks the open channel read in the list", () => {
    const [result] = markReadInList([channel("c", { unread_count: 5, last_read_seq: 3 })], "c", 0, "2024-05-01T00:00:00.000Z");
    expect(result).toMatchObject({ unread_count: 0, last_read_seq: 3, last_read_at: "2024-05-01T00:00:00.000Z" });
  });
});

describe("presence", () => {
  it("queries at most 250 trimmed unique ids, first occurrence first", () => {
    const ids = [" u1 ", "", "u1", ...Array.from({ length: 300 }, (_, i) => `m${i}`)];
    const query = presenceQueryIds(ids);
    expect(query).toHaveLength(250);
    expect(query.slice(0, 2)).toEqual(["u1", "m0"]);
  });

  it("merges entries and shows unknown values as unknown", () => {
    const map = mergePresence({ a: "online", b: "away" }, [{ userId: "b", presence: "busy" }, { userId: "c", presence: "offline" }, { presence: "online" }]);
    expect(map).toEqual({ a: "online", b: "unknown", c: "offline" });
    const same = { a: "online" as const };
    expect(mergePresence(same, [])).toBe(same);
  });
});

describe("channel selection", () => {
  it.each([
    ["general in any case", [channel("x", { name: "random" }), channel("g", { name: "General" })], "g"],
    ["first regular channel without general", [channel("a", { name: "Assistant" }), channel("d", { is_dm: true }), channel("r", { name: "random" })], "r"],
    ["nothing when only the assistant and direct messages exist", [channel("a", { name: "assistant" }), channel("d", { name: "DM-x", is_dm: true })], null],
  ])("falls back to %s", (_case, list, expected) => {
    expect(fallbackChannel(list)?.id ?? null).toBe(expected);
    expect(regularChannels(list).every((c) => !c.is_dm && c.name.toLowerCase() !== "assistant")).toBe(true);
  });
});

describe("a channel change pushed to every member", () => {
  const listed = [
    { id: "a", name: "ops", description: "old", is_dm: false, is_public: false, unread_count: 3 },
    { id: "b", name: "general", is_dm: false, is_public: true, unread_count: 1 },
  ] as Channel[];

  it("merges the change into that channel only and keeps the member's own counts", () => {
    const next = applyChannelChanges(listed, "a", { name: "ops-2", description: null });
    expect(next[0]).toEqual({ ...listed[0], name: "ops-2", description: null });
    expect(next[1]).toBe(listed[1]);
  });

  it("leaves the list as it was for an empty or unreadable change", () => {
    expect(applyChannelChanges(listed, "a", null)).toBe(listed);
    expect(applyChannelChanges(listed, "a", {})).toBe(listed);
  });
});
