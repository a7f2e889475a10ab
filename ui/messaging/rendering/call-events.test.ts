import { describe, expect, it } from "vitest";
import { classifyCallEvent, foldCallEvents, formatCallDuration } from "./call-events";
import { at, wireMessage } from "./testing/messages";

describe("call-event classification", () => {
  it.each([
    ["<p>Started a video call</p>", { type: "started", kind: "video" }],
    ["Started an audio call.", { type: "started", kind: "audio" }],
    ["<p>started   A  VIDEO call</p>", { type: "started", kind: "video" }],
    ["<p>Call ended · 1m 5s</p>", { type: "ended", durationLabel: "1m 5s" }],
    ["Call ended - 1h 2m 3s", { type: "ended", durationLabel: "1h 2m 3s" }],
    ["Call ended after 42s.", { type: "ended", durationLabel: "42s" }],
    ["Call ended.", { type: "ended", durationLabel: null }],
    ["Call ended", { type: "ended", durationLabel: null }],
    ["Declined the call", { type: "declined" }],
    ["Call declined.", { type: "declined" }],
    ["Missed the call", { type: "missed" }],
    ["call missed", { type: "missed" }],
    ["Joined the call", { type: "joined" }],
    ["Call left", { type: "left" }],
    ["Canceled the call", { type: "cancelled" }],
    ["Call cancelled", { type: "cancelled" }],
    ["<p>Call&nbsp;ended &amp; more</p>", null],
    ["Started a video call with the team", null],
    ["Call ended · 1m", null],
    ["Let's start a video call", null],
    ["<p>hello</p>", null],
  ])("%s", (text, expected) => {
    expect(classifyCallEvent(text)).toEqual(expected);
  });
});

describe("call durations", () => {
  it.each([
    [3_723_000, "1h 2m 3s"],
    [65_000, "1m 5s"],
    [59_999, "59s"],
    [3_600_000, "1h 0m 0s"],
    [999, null],
    [0, null],
    [-5_000, null],
  ])("%d ms → %s", (ms, label) => {
    expect(formatCallDuration(ms)).toBe(label);
  });
});

describe("call folding", () => {
  const t = at("2026-03-05T10:00:00");
  const msg = (id: number, text: string, offset = 0) => wireMessage({ id, text: `<p>${text}</p>`, timestamp: t + offset });

  it("a start and its labelled end become one row with the end's label", () => {
    const rows = foldCallEvents([msg(1, "Started a video call"), msg(2, "Call ended · 1m 5s", 65_000)]);
    expect(rows.map((row) => [row.message.id, row.callEnded, row.callDurationLabel])).toEqual([["1", true, "1m 5s"]]);
  });

  it("an end without a label takes the time since the start", () => {
    const rows = foldCallEvents([msg(1, "Started an audio call"), msg(2, "Call ended", 3_723_000)]);
    expect(rows.map((row) => row.callDurationLabel)).toEqual(["1h 2m 3s"]);
  });

  it("a missed call ends the open start without a duration and is not shown", () => {
    const rows = foldCallEvents([msg(1, "Started an audio call"), msg(2, "Call missed", 5_000)]);
    expect(rows.map((row) => [row.message.id, row.callEnded, row.callDurationLabel])).toEqual([["1", true, null]]);
  });

  it("joins, leaves and declines never show and keep the call open", () => {
    const rows = foldCallEvents([
      msg(1, "Started a video call"),
      msg(2, "Joined the call", 1_000),
      msg(3, "Declined the call", 2_000),
      msg(4, "Left the call", 3_000),
      msg(5, "Call ended", 10_000),
    ]);
    expect(rows.map((row) => [row.message.id, row.callEnded, row.callDurationLabel])).toEqual([["1", true, "10s"]]);
  });

  it("a lone end stays as its own ended row; ordinary messages stay in order", () => {
    const rows = foldCallEvents([msg(1, "hi"), msg(2, "Call ended · 3s", 1_000), msg(3, "bye", 2_000)]);
    expect(rows.map((row) => [row.message.id, row.callEvent?.type ?? null, row.callEnded])).toEqual([
      ["1", null, false],
      ["2", "ended", true],
      ["3", null, false],
    ]);
  });

  it("a second end after a closed call stands alone", () => {
    const rows = foldCallEvents([msg(1, "Started a video call"), msg(2, "Call ended", 5_000), msg(3, "Call ended · 2s", 6_000)]);
    expect(rows.map((row) => [row.message.id, row.callDurationLabel])).toEqual([["1", "5s"], ["3", "2s"]]);
  });
});
