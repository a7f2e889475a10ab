/**
 * The state of the user's own call operation, as one pure transition function,
 * and the texts and derived views built on it.
 */
import { hasJoined, isActiveCall, type Call, type CallKind } from "./call-record";

export type CallPhase =
  | "idle"
  | "ringing"
  | "incoming"
  | "live"
  | "starting"
  | "joining"
  | "connecting"
  | "leaving"
  | "ending"
  | "failed";

export type CallAction = "start" | "join" | "leave" | "end";

export interface CallFlow {
  phase: CallPhase;
  action: CallAction | null;
  operationId: string | null;
  callId: string | null;
  kind: CallKind | null;
  error: string | null;
}

export type CallFlowEvent =
  | { type: "reset" }
  | { type: "dismiss" }
  | { type: "sync"; call: Call | null; currentUserId: string | null }
  | { type: "startRequested"; operationId: string; callId: string; kind: CallKind }
  | { type: "joinRequested"; operationId: string; callId: string; kind: CallKind }
  | { type: "backendSucceeded"; operationId: string; callId: string; kind: CallKind }
  | { type: "sdkJoined" }
  | { type: "leaveRequested"; callId: string | null; kind: CallKind | null }
  | { type: "endRequested"; callId: string | null; kind: CallKind | null }
  | { type: "operationFailed"; operationId?: string; message: string };

export const INITIAL_FLOW: CallFlow = Object.freeze({
  phase: "idle",
  action: null,
  operationId: null,
  callId: null,
  kind: null,
  error: null,
});

const BUSY: ReadonlySet<CallPhase> = new Set<CallPhase>(["starting", "joining", "connecting", "leaving", "ending"]);

export function isBusyPhase(phase: CallPhase): boolean {
  return BUSY.has(phase);
}

/** The phase a call has for a user when no operation of theirs runs on it. */
export function derivePhase(call: Call | null, userId: string | null): CallPhase {
  if (!isActiveCall(call)) return "idle";
  if (hasJoined(call, userId)) return "live";
  if (userId !== null && call.createdBy === userId) return call.status === "ringing" ? "ringing" : "live";
  return "incoming";
}

/** The next flow; an event that does not apply leaves the same object. */
export function nextFlow(flow: CallFlow, event: CallFlowEvent): CallFlow {
  switch (event.type) {
    case "reset":
    case "dismiss":
      return INITIAL_FLOW;
    case "sync": {
      if (isBusyPhase(flow.phase)) return flow;
      const call = isActiveCall(event.call) ? event.call : null;
      const phase = derivePhase(call, event.currentUserId);
      return {
        phase,
        action: null,
        operationId: null,
        callId: call?.id ?? null,
        kind: call?.kind ?? null,
        error: flow.phase === "failed" && phase === "idle" ? flow.error : null,
      };
    }
    // A second start or join while an operation runs is refused: the one in flight keeps the flow.
    case "startRequested":
      if (isBusyPhase(flow.phase)) return flow;
      return { phase: "starting", action: "start", operationId: event.operationId, callId: event.callId, kind: event.kind, error: null };
    case "joinRequested":
      if (isBusyPhase(flow.phase)) return flow;
      return { phase: "joining", action: "join", operationId: event.operationId, callId: event.callId, kind: event.kind, error: null };
    case "backendSucceeded":
      if (event.operationId !== flow.operationId) return flow;
      return { phase: "connecting", action: flow.action, operationId: event.operationId, callId: event.callId, kind: event.kind, error: null };
    case "sdkJoined":
      return { ...flow, phase: "live", action: null, operationId: null, error: null };
    case "leaveRequested":
      return { phase: "leaving", action: "leave", operationId: null, callId: event.callId, kind: event.kind, error: null };
    case "endRequested":
      return { phase: "ending", action: "end", operationId: null, callId: event.callId, kind: event.kind, error: null };
    case "operationFailed":
      if (event.operationId !== undefined && event.operationId !== flow.operationId) return flow;
      return { ...flow, phase: "failed", action: null, operationId: null, error: event.message };
  }
}

/** The status line of a call for a phase (shared by the banner and the call layer). */
export function callStatusText(phase: CallPhase, call: Call | null): string {
  switch (phase) {
    case "starting":
      return "Starting call...";
    case "joining":
      return "Joining call...";
    case "connecting":
      return "Connecting...";
    case "leaving":
      return "Leaving...";
    case "ending":
      return "Ending...";
    case "failed":
      return "Call failed";
    case "incoming":
      return call?.status === "live" ? "Live. Join when ready." : "Ringing. Join when ready.";
    case "ringing":
      return "Ringing in this conversation";
    case "live":
      return "Live in this conversation";
    default:
      if (!call) return "Connecting...";
      return call.status === "live" ? "Live" : "Ringing";
  }
}

/** The flow a channel shows: the flow itself for the current call, else one made from the channel's call. */
export function flowForChannel(flow: CallFlow, channelCall: Call | null, currentCallId: string | null, userId: string | null): CallFlow {
  if (channelCall && channelCall.id === currentCallId) return flow;
  if (!isActiveCall(channelCall)) return INITIAL_FLOW;
  return { ...INITIAL_FLOW, phase: derivePhase(channelCall, userId), callId: channelCall.id, kind: channelCall.kind };
}

/** Whether the user placed the call or is in it: they see "Return" instead of "Decline"/"Join". */
export function isOwnOrJoined(call: Call, userId: string | null): boolean {
  return (userId !== null && call.createdBy === userId) || hasJoined(call, userId);
}
