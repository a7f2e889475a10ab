import { describe, expect, it } from "vitest";
import { buildTimeline, dayLabel, utcDay, type Timeline } from "./grouping";
import { at, wireMessage } from "./testing/messages";

function headers(timeline: Timeline): [string, boolean][] {
  return timeline.groups.flatMap((group) => group.rows.map((row) => [row.message.id, row.showHeader] as [string, boolean]));
}

describe("headers within a day", () => {
  const base = at("2026-03-05T10:00:00");
  it.each([
    ["same author 5 minutes later joins the header", [["a", 0], ["a", 300_000]], [true, false]],
    ["same author 5 minutes and 1 ms later gets a header", [["a", 0], ["a", 300_001]], [true, true]],
    ["another author gets a header", [["a", 0], ["b", 1_000]], [true, true]],
    ["a run of one author stays folded", [["a", 0], ["a", 60_000], ["a", 120_000]], [true, false, false]],
  ] as [string, [string, number][], boolean[]][])("%s", (_case, rows, expected) => {
    const messages = rows.map(([author, offset], i) => wireMessage({ id: i + 1, user_id: author, timestamp: base + offset }));
    expect(headers(buildTimeline({ messages })).map(([, header]) => header)).toEqual(expected);
  });

  it("a row after a deleted message always has a header", () => {
    const messages = [
      wireMessage({ id: 1, user_id: "a", timestamp: base }),
      wireMessage({ id: 2, user_id: "a", timestamp: base + 1000, deleted: true }),
      wireMessage({ id: 3, user_id: "a", timestamp: base + 2000 }),
    ];
    expect(headers(buildTimeline({ messages }))).toEqual([["1", true], ["2", false], ["3", true]]);
  });

  it("an app's messages under one bot user split by app name", () => {
    const messages = [
      wireMessage({ id: 1, user_id: "bot", is_bot: true, bot_name: "GitHub", timestamp: base }),
      wireMessage({ id: 2, user_id: "bot", is_bot: true, bot_name: "Vercel", timestamp: base + 1000 }),
    ];
    expect(headers(buildTimeline({ messages })).map(([, header]) => header)).toEqual([true, true]);
  });
});

describe("day groups by UTC date", () => {
  it("splits at midnight UTC and starts each day with a header", () => {
    const messages = [
      wireMessage({ id: 1, user_id: "a", timestamp: at("2026-03-05T23:59:00") }),
      wireMessage({ id: 2, user_id: "a", timestamp: at("2026-03-06T00:01:00") }),
    ];
    const timeline = buildTimeline({ messages });
    expect(timeline.groups.map((group) => group.day)).toEqual([utcDay(at("2026-03-05T12:00:00")), utcDay(at("2026-03-06T12:00:00"))]);
    expect(headers(timeline)).toEqual([["1", true], ["2", true]]);
  });

  it("a message at 23:30 in a zone west of UTC belongs to the next UTC day", () => {
    // 23:30 in New York (UTC-5) is 04:30 UTC the next day.
    const message = wireMessage({ id: 1, timestamp: at("2026-03-06T04:30:00") });
    expect(buildTimeline({ messages: [message] }).groups[0]?.day).toBe(utcDay(at("2026-03-06T00:00:00")));
  });
});

describe("day labels", () => {
  const now = at("2026-03-10T08:00:00");
  it.each([
    ["today", at("2026-03-10T00:00:00"), "Today"],
    ["late today", at("2026-03-10T23:59:59"), "Today"],
    ["yesterday", at("2026-03-09T23:59:59"), "Yesterday"],
    ["this year", at("2026-03-05T12:00:00"), "March 5"],
    ["another year", at("2024-03-05T12:00:00"), "March 5, 2024"],
    ["last day of last year", at("2025-12-31T12:00:00"), "December 31, 2025"],
  ])("%s", (_case, time, label) => {
    expect(dayLabel(utcDay(time), now)).toBe(label);
  });
});

describe("appending one message", () => {
  const base = at("2026-03-05T10:00:00");
  const first = [wireMessage({ id: 1, user_id: "a", timestamp: base }), wireMessage({ id: 2, user_id: "b", timestamp: base + 1000 })];

  it("keeps every earlier row object and adds one row", () => {
    const before = buildTimeline({ messages: first });
    const added = wireMessage({ id: 3, user_id: "b", timestamp: base + 2000 });
    const after = buildTimeline({ messages: [...first, added] }, before);
    const [oldRows, newRows] = [before.groups[0]?.rows ?? [], after.groups[0]?.rows ?? []];
    expect(newRows).toHaveLength(3);
    expect(newRows[0]).toBe(oldRows[0]);
    expect(newRows[1]).toBe(oldRows[1]);
    expect(newRows[2]?.showHeader).toBe(false);
    // The result equals a full layout.
    expect(headers(after)).toEqual(headers(buildTimeline({ messages: [...first, added] })));
  });

  it("starts a new day group for a message after midnight", () => {
    const before = buildTimeline({ messages: first });
    const added = wireMessage({ id: 3, user_id: "b", timestamp: at("2026-03-06T00:00:01") });
    const after = buildTimeline({ messages: [...first, added] }, before);
    expect(after.groups).toHaveLength(2);
    expect(after.groups[0]).toBe(before.groups[0]);
    expect(after.groups[1]?.rows[0]?.showHeader).toBe(true);
  });

  it("lays out again when a call end folds into an earlier start", () => {
    const start = wireMessage({ id: 1, text: "<p>Started a video call</p>", timestamp: base });
    const before = buildTimeline({ messages: [start] });
    const end = wireMessage({ id: 2, text: "<p>Call ended · 1m 5s</p>", timestamp: base + 65_000 });
    const after = buildTimeline({ messages: [start, end] }, before);
    expect(after.groups[0]?.rows).toHaveLength(1);
    expect(after.groups[0]?.rows[0]).toMatchObject({ callEnded: true, callDurationLabel: "1m 5s" });
  });

  it("lays out again when pins changed", () => {
    const before = buildTimeline({ messages: first });
    const added = wireMessage({ id: 3, user_id: "b", timestamp: base + 2000 });
    const after = buildTimeline({ messages: [...first, added], pinnedIds: new Set(["1"]) }, before);
    expect(after.groups[0]?.rows[0]).not.toBe(before.groups[0]?.rows[0]);
    expect(after.groups[0]?.rows[0]?.isPinned).toBe(true);
  });
});
