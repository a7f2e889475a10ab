import { describe, expect, it } from "vitest";
import { normaliseMessage, normalisePage } from "./normalize";
import { compareMessages, sortedIds } from "./order";
import type { Message } from "./types";

const CDN = "http://cdn.test/files";

describe("wire normalisation", () => {
  it.each([
    ["numeric id doubles as the sequence", { id: 42, message_seq: 7 }, { id: "42", messageSeq: 42 }],
    ["string id takes message_seq", { id: "42", message_seq: 7 }, { id: "42", messageSeq: 7 }],
    ["string id takes a numeric-text messageSeq", { id: "abc", messageSeq: "12" }, { id: "abc", messageSeq: 12 }],
    ["no positive sequence leaves it absent", { id: "abc", message_seq: 0 }, { id: "abc", messageSeq: undefined }],
    ["zero id falls back to message_seq", { id: 0, message_seq: "5" }, { id: "0", messageSeq: 5 }],
    ["text timestamp is parsed base 10", { id: 1, timestamp: "1700000000123" }, { timestamp: 1_700_000_000_123 }],
    ["unparsable timestamp is 0", { id: 1, timestamp: "soon" }, { timestamp: 0 }],
    ["missing flags are false", { id: 1 }, { edited: false, deleted: false, isBot: false, botName: null, botAvatarUrl: null }],
    ["bot fields in either spelling", { id: 1, is_bot: true, botName: "CI", bot_avatar_url: "a.png" }, { isBot: true, botName: "CI", botAvatarUrl: "a.png" }],
    ["numeric author id is text", { id: 1, user_id: 77, text: "<p>hi</p>" }, { userId: "77", text: "<p>hi</p>" }],
    ["thread aggregates from JSON text", { id: 1, thread_count: "3", thread_participant_ids: '["u1", 2]' }, { threadCount: 3, threadParticipantIds: ["u1", "2"] }],
    ["missing thread aggregates", { id: 1 }, { threadCount: 0, threadParticipantIds: [] }],
    ["blocks from JSON text", { id: 1, blocks: '[{"type":"section"}]' }, { blocks: [{ type: "section" }] }],
    ["unparsable blocks give none", { id: 1, blocks: "{oops" }, { blocks: undefined }],
    ["poll data in either spelling", { id: 1, poll_data: { question: "Q" } }, { pollData: { question: "Q" } }],
  ])("%s", (_case, wire, expected) => {
    const message = normaliseMessage(wire, "me", CDN);
    expect(message).not.toBeNull();
    for (const [field, value] of Object.entries(expected)) expect(message?.[field as keyof Message]).toEqual(value);
  });

  it.each([
    ["array", [{ emoji: "👍", count: 2, userIds: ["me", "u2"] }]],
    ["JSON text", JSON.stringify([{ emoji: "👍", count: "2", user_ids: ["me", "u2"] }])],
  ])("reads reactions_agg as %s and marks the current user", (_case, reactions_agg) => {
    expect(normaliseMessage({ id: 1, reactions_agg }, "me", CDN)?.reactions).toEqual([
      { emoji: "👍", count: 2, userIds: ["me", "u2"], hasCurrentUser: true },
    ]);
  });

  it.each([
    ["a record", { emoji: "x" }],
    ["unparsable JSON", "[{"],
    ["a number", 5],
  ])("treats reactions_agg that is %s as empty", (_case, reactions_agg) => {
    expect(normaliseMessage({ id: 1, reactions_agg }, "me", CDN)?.reactions).toEqual([]);
  });

  it("builds attachments from attachments_agg with snake or camel names and a CDN url fallback", () => {
    const message = normaliseMessage(
      {
        id: 1,
        attachments: [{ id: "ignored" }],
        attachments_agg: JSON.stringify([
          { id: 9, key: "org/a.png", name: "a.png", size: "10", content_type: "image/png", uploaded_by: 3, created_at: "2024-01-01", transcodeStatus: "pending" },
          { id: "b", key: "k", url: "http://else/k", contentType: "audio/webm", uploadedAt: 5, transcoded_url: "http://t" },
        ]),
      },
      null,
      CDN,
    );
    expect(message?.attachments).toEqual([
      {
        id: "9", key: "org/a.png", url: "http://cdn.test/files/org/a.png", name: "a.png", size: 10, contentType: "image/png",
        bucket: "", uploadedBy: "3", uploadedAt: "2024-01-01", transcodedUrl: null, transcodedContentType: null,
        transcodeStatus: "pending", transcodeError: null,
      },
      {
        id: "b", key: "k", url: "http://else/k", name: "", size: 0, contentType: "audio/webm", bucket: "", uploadedBy: "",
        uploadedAt: 5, transcodedUrl: "http://t", transcodedContentType: null, transcodeStatus: null, transcodeError: null,
      },
    ]);
  });

  it("drops records without an id from a page and keeps the last of duplicates", () => {
    const page = normalisePage([{ text: "no id" }, { id: 1, text: "a" }, "junk", { id: "1", text: "b" }], null, CDN);
    expect([...page.values()].map((m) => [m.id, m.text])).toEqual([["1", "b"]]);
  });
});

describe("message order", () => {
  const msg = (id: string, timestamp: number, messageSeq?: number): Message => ({
    ...(normaliseMessage({ id, timestamp }, null, CDN) as Message),
    ...(messageSeq ? { messageSeq } : {}),
  });

  it.each([
    ["lower sequence first, whatever the time", msg("b", 100, 2), msg("a", 900, 1), 1],
    ["equal sequences fall back to time", msg("a", 200, 5), msg("b", 100, 5), 1],
    ["one sequence missing falls back to time", msg("a", 100, 9), msg("b", 200), -1],
    ["equal times compare ids as text", msg("10", 100), msg("9", 100), -1],
    ["equal sequences and times compare ids", msg("b", 100, 3), msg("a", 100, 3), 1],
  ])("%s", (_case, a, b, sign) => {
    expect(Math.sign(compareMessages(a, b))).toBe(sign);
    expect(Math.sign(compareMessages(b, a))).toBe(-sign);
  });

  it("sorts a mixed page", () => {
    const page = new Map([msg("x", 50), msg("3", 10, 3), msg("1", 30, 1), msg("temp-1", 40)].map((m) => [m.id, m]));
    expect(sortedIds(page)).toEqual(["1", "3", "temp-1", "x"]);
  });
});

describe("merging ids into an ordered list", () => {
  it("equals a full sort for prepends, appends, interleaving and replaced records", async () => {
    const { mergeIds } = await import("./order");
    const make = (id: string, timestamp: number, messageSeq?: number): Message => ({
      ...(normaliseMessage({ id, timestamp }, null, CDN) as Message),
      ...(messageSeq ? { messageSeq } : {}),
    });
    const held = new Map([make("10", 100, 10), make("20", 200, 20), make("temp-a", 250), make("30", 300, 30)].map((m) => [m.id, m]));
    const order = sortedIds(held);
    const page = [make("5", 50, 5), make("25", 260, 25), make("40", 400, 40), make("20", 350, 35), make("x", 260)];
    const merged = new Map(held);
    for (const m of page) merged.set(m.id, m);
    const result = mergeIds(order, merged, page.map((m) => m.id), (id) => held.has(id));
    expect(result).toEqual(sortedIds(merged));
    expect(result).toEqual(["5", "10", "temp-a", "25", "x", "30", "20", "40"]);
  });
});
