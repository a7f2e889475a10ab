import { describe, expect, it } from "vitest";
import type { Call, CallParticipant } from "./call-record";
import { incomingCalls } from "./incoming-calls";

const ME = "u-me";
const entry = (userId: string, status: string): CallParticipant => ({ userId, status, joinedAt: null, leftAt: null, declinedAt: null });
const call = (id: string, channelId: string, over: Partial<Call> = {}): Call => ({
  id,
  channelId,
  createdBy: "u-other",
  kind: "audio",
  status: "ringing",
  startedAt: 1,
  ringExpiresAt: 45_001,
  endedAt: null,
  participants: [entry("u-other", "joined"), entry(ME, "ringing")],
  ...over,
});

describe("incoming calls", () => {
  it.each<[string, Call, string[]]>([
    ["rings in another channel", call("c1", "ch2"), ["c1"]],
    ["rings in the open channel (its banner shows it)", call("c1", "ch1"), []],
    ["the user placed it", call("c1", "ch2", { createdBy: ME, participants: [entry(ME, "joined")] }), []],
    ["the user is in it", call("c1", "ch2", { participants: [entry("u-other", "joined"), entry(ME, "joined")] }), []],
    ["the user declined it", call("c1", "ch2", { participants: [entry("u-other", "joined"), entry(ME, "declined")] }), []],
    ["it is live already (no ringing)", call("c1", "ch2", { status: "live" }), []],
  ])("a call that %s", (_name, one, expected) => {
    expect(incomingCalls(new Map([[one.channelId, one]]), ME, "ch1", false).map((c) => c.id)).toEqual(expected);
  });

  it("lists the newest first, and none while the call layer is open", () => {
    const calls = new Map([
      ["ch2", call("old", "ch2", { startedAt: 1 })],
      ["ch3", call("new", "ch3", { startedAt: 2 })],
    ]);
    expect(incomingCalls(calls, ME, "ch1", false).map((c) => c.id)).toEqual(["new", "old"]);
    expect(incomingCalls(calls, ME, "ch1", true)).toEqual([]);
  });
});
