import { describe, expect, it } from "vitest";
import { callStatusText, derivePhase, flowForChannel, INITIAL_FLOW, nextFlow, type CallFlow, type CallFlowEvent } from "./call-flow";
import type { Call } from "./call-record";

const ME = "u-me";
const OTHER = "u-other";

function call(over: Partial<Call> = {}): Call {
  return {
    id: "c1",
    channelId: "ch1",
    createdBy: OTHER,
    kind: "video",
    status: "ringing",
    startedAt: 1,
    ringExpiresAt: 45_001,
    endedAt: null,
    participants: [{ userId: OTHER, status: "joined", joinedAt: 1, leftAt: null, declinedAt: null }],
    ...over,
  };
}
const joinedMe = { userId: ME, status: "joined", joinedAt: 2, leftAt: null, declinedAt: null };

const flow = (over: Partial<CallFlow>): CallFlow => ({ ...INITIAL_FLOW, ...over });
const starting = flow({ phase: "starting", action: "start", operationId: "op1", callId: "temp:op1", kind: "audio" });
const joining = flow({ phase: "joining", action: "join", operationId: "op2", callId: "c1", kind: "video" });
const connecting = flow({ phase: "connecting", action: "join", operationId: "op2", callId: "c1", kind: "video" });
const failed = flow({ phase: "failed", callId: "c1", kind: "video", error: "Failed to join call" });
const live = flow({ phase: "live", callId: "c1", kind: "video" });

// One row per transition: [name, flow before, event, flow after ("same" = the very same object)].
const cases: [string, CallFlow, CallFlowEvent, CallFlow | "same"][] = [
  ["reset from anywhere", connecting, { type: "reset" }, INITIAL_FLOW],
  ["dismiss from anywhere", failed, { type: "dismiss" }, INITIAL_FLOW],
  ["sync: no call is idle", live, { type: "sync", call: null, currentUserId: ME }, INITIAL_FLOW],
  ["sync: an inactive call is idle", live, { type: "sync", call: call({ status: "ended" }), currentUserId: ME }, INITIAL_FLOW],
  ["sync: someone else's ringing call is incoming", INITIAL_FLOW, { type: "sync", call: call(), currentUserId: ME }, flow({ phase: "incoming", callId: "c1", kind: "video" })],
  ["sync: joined is live", INITIAL_FLOW, { type: "sync", call: call({ participants: [joinedMe] }), currentUserId: ME }, live],
  ["sync: own ringing call rings", INITIAL_FLOW, { type: "sync", call: call({ createdBy: ME, participants: [] }), currentUserId: ME }, flow({ phase: "ringing", callId: "c1", kind: "video" })],
  ["sync: own live call is live", INITIAL_FLOW, { type: "sync", call: call({ createdBy: ME, status: "live", participants: [] }), currentUserId: ME }, live],
  ["sync: busy flow is kept", connecting, { type: "sync", call: null, currentUserId: ME }, "same"],
  ["sync: a failure turning idle keeps its error", failed, { type: "sync", call: null, currentUserId: ME }, flow({ error: "Failed to join call" })],
  ["sync: a failure turning incoming drops its error", failed, { type: "sync", call: call(), currentUserId: ME }, flow({ phase: "incoming", callId: "c1", kind: "video" })],
  ["startRequested from idle", INITIAL_FLOW, { type: "startRequested", operationId: "op1", callId: "temp:op1", kind: "audio" }, starting],
  ["startRequested while starting is refused", starting, { type: "startRequested", operationId: "op9", callId: "temp:op9", kind: "video" }, "same"],
  ["joinRequested while joining is refused", joining, { type: "joinRequested", operationId: "op9", callId: "c9", kind: "audio" }, "same"],
  ["startRequested after a failure", failed, { type: "startRequested", operationId: "op1", callId: "temp:op1", kind: "audio" }, starting],
  ["joinRequested from incoming", flow({ phase: "incoming", callId: "c1", kind: "video" }), { type: "joinRequested", operationId: "op2", callId: "c1", kind: "video" }, joining],
  ["backendSucceeded for the flow's operation", starting, { type: "backendSucceeded", operationId: "op1", callId: "c7", kind: "audio" }, flow({ phase: "connecting", action: "start", operationId: "op1", callId: "c7", kind: "audio" })],
  ["backendSucceeded for another operation", starting, { type: "backendSucceeded", operationId: "op0", callId: "c7", kind: "audio" }, "same"],
  ["sdkJoined", connecting, { type: "sdkJoined" }, live],
  ["leaveRequested", connecting, { type: "leaveRequested", callId: "c1", kind: "video" }, flow({ phase: "leaving", action: "leave", callId: "c1", kind: "video" })],
  ["endRequested", live, { type: "endRequested", callId: "c1", kind: "video" }, flow({ phase: "ending", action: "end", callId: "c1", kind: "video" })],
  ["operationFailed for the flow's operation", joining, { type: "operationFailed", operationId: "op2", message: "boom" }, flow({ phase: "failed", callId: "c1", kind: "video", error: "boom" })],
  ["operationFailed without an operation id", joining, { type: "operationFailed", message: "boom" }, flow({ phase: "failed", callId: "c1", kind: "video", error: "boom" })],
  ["operationFailed for another operation", joining, { type: "operationFailed", operationId: "op1", message: "boom" }, "same"],
];

describe("nextFlow", () => {
  it.each(cases)("%s", (_name, before, event, after) => {
    const result = nextFlow(before, event);
    if (after === "same") expect(result).toBe(before);
    else expect(result).toEqual(after);
  });
});

describe("derivePhase and the status texts", () => {
  it.each([
    ["starting", null, "Starting call..."],
    ["joining", null, "Joining call..."],
    ["connecting", null, "Connecting..."],
    ["leaving", null, "Leaving..."],
    ["ending", null, "Ending..."],
    ["failed", null, "Call failed"],
    ["incoming", call({ status: "live" }), "Live. Join when ready."],
    ["incoming", call(), "Ringing. Join when ready."],
    ["ringing", call(), "Ringing in this conversation"],
    ["live", call(), "Live in this conversation"],
    ["idle", call({ status: "live" }), "Live"],
    ["idle", call(), "Ringing"],
    ["idle", null, "Connecting..."],
  ] as const)("%s with %o reads %s", (phase, withCall, text) => {
    expect(callStatusText(phase, withCall)).toBe(text);
  });

  it("a participant entry other than joined counts as not in the call", () => {
    expect(derivePhase(call({ participants: [{ ...joinedMe, status: "left" }] }), ME)).toBe("incoming");
  });

  it("a channel's flow is the flow itself only for the current call", () => {
    expect(flowForChannel(connecting, call(), "c1", ME)).toBe(connecting);
    expect(flowForChannel(connecting, call({ id: "c2" }), "c1", ME)).toEqual(flow({ phase: "incoming", callId: "c2", kind: "video" }));
    expect(flowForChannel(connecting, null, "c1", ME)).toEqual(INITIAL_FLOW);
  });
});
