import { describe, expect, it } from "vitest";
import { advance, flagsFor, type OutgoingEvent, type OutgoingPhase } from "./outgoing";

describe("advance", () => {
  it.each<[OutgoingPhase, OutgoingEvent, OutgoingPhase | null]>([
    ["queued", "post", "sending"],
    ["sending", "confirm", "confirmed"],
    ["sending", "fail", "failed"],
    ["sending", "hold", "queued"],
    ["failed", "retry", "queued"],
    ["failed", "confirm", "confirmed"],
    // refused
    ["queued", "confirm", null],
    ["queued", "fail", null],
    ["sending", "post", null],
    ["sending", "retry", null],
    ["failed", "post", null],
    ["confirmed", "retry", null],
    ["confirmed", "fail", null],
  ])("%s + %s → %s", (phase, event, next) => {
    expect(advance(phase, event)).toBe(next);
  });
});

describe("flagsFor", () => {
  it.each([
    ["queued", undefined, { _optimistic: true, _failed: false, _error: undefined }],
    ["sending", undefined, { _optimistic: true, _failed: false, _error: undefined }],
    ["failed", "Message is too long", { _optimistic: false, _failed: true, _error: "Message is too long" }],
    ["failed", undefined, { _optimistic: false, _failed: true, _error: "Failed to send message" }],
  ] as const)("%s (%s)", (phase, error, flags) => {
    expect(flagsFor(phase, error)).toEqual(flags);
  });
});
