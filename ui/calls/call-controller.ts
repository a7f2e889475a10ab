/**
 * `CallController`: the active call of every known channel of one workspace
 * shell, and the user's own start, join, decline, leave and end operations.
 * Optimistic changes are reconciled with the service's answers, the socket's
 * call events and the refreshes that follow a reconnect. The state is held
 * here, outside React, so every await can test the latest values; views read
 * it through `subscribe`/`getSnapshot`.
 */
import { errorMessage } from "../shared/error-message";
import { isRecord } from "../shared/values";
import {
  isActiveCall,
  isTempCallId,
  makeOperationId,
  makeOptimisticCall,
  readCall,
  type Call,
  type CallKind,
} from "./call-record";
import { flowForChannel, INITIAL_FLOW, isBusyPhase, nextFlow, type CallFlow, type CallFlowEvent } from "./call-flow";
import { logTimingMark, makeTimingTrace, monotonicNow, type CallTimingTrace } from "./call-timing";

type Token = string | null;

/** The chat API's call endpoints (a `ChatApiClient` satisfies it). */
export interface CallApi {
  createCall(token: Token, channelId: string, kind: CallKind): Promise<unknown>;
  getActiveChannelCall(token: Token, channelId: string): Promise<unknown>;
  joinCall(token: Token, callId: string): Promise<unknown>;
  declineCall(token: Token, callId: string): Promise<void>;
  leaveCall(token: Token, callId: string): Promise<unknown>;
  endCall(token: Token, callId: string): Promise<unknown>;
}

type CallEventName = "callStarted" | "callUpdated" | "callJoined" | "callLeft" | "callDeclined" | "callMissed" | "callEnded";

/** What the controller needs of the real-time connection. */
export interface CallRealtime {
  subscribe(name: CallEventName, listener: (channelId: string, call: unknown) => void): () => void;
  subscribe(name: "callRingingStopped", listener: (channelId: string, callId: string, reason: string | null) => void): () => void;
  addReconnectListener(listener: () => void): () => void;
}

export interface CallControllerInputs {
  token: Token;
  userId: string | null;
  workspaceId: string | null;
  selectedChannelId: string | null;
  /** Ids of every channel and direct conversation of the workspace the user is in. */
  knownChannelIds: readonly string[];
}

export interface CallControllerDependencies {
  api: CallApi;
  now?: () => number;
  clock?: () => number;
  random?: () => number;
  /** A request answered 401: the session has ended. */
  onUnauthorized?: () => void;
  log?: Pick<Console, "info" | "warn" | "error">;
}

/** The controller's state as views read it; replaced as a whole on every change. */
export interface CallControllerSnapshot {
  callsByChannel: ReadonlyMap<string, Call>;
  currentCallId: string | null;
  callAuthToken: string | null;
  callTiming: CallTimingTrace | null;
  isCallOpen: boolean;
  callFlow: CallFlow;
  /** The channel whose start or join failed last, for the notice in that channel's view. */
  failedChannelId: string | null;
}

const CALL_EVENTS: readonly CallEventName[] = ["callStarted", "callUpdated", "callJoined", "callLeft", "callDeclined", "callMissed", "callEnded"];
const REFRESH_BATCH = 6;

/** Starting a call and joining one open the call view the same way. */
type CallOpening = "start" | "join";

const OPENING_TEXTS: Record<CallOpening, { failed: string; unknown: string; undoFailed: string }> = {
  start: { failed: "Failed to start call", unknown: "Unknown start error", undoFailed: "Failed to end cancelled optimistic call:" },
  join: { failed: "Failed to join call", unknown: "Unknown join error", undoFailed: "Failed to leave cancelled optimistic join:" },
};

/** The answer of a start or join: the call and its meeting token, both required. */
function readTokenAnswer(value: unknown, fallback: string): { call: Call; authToken: string } {
  const call = isRecord(value) ? readCall(value.call) : null;
  const authToken = isRecord(value) && typeof value.authToken === "string" ? value.authToken : "";
  if (!call || authToken === "") throw new Error(fallback);
  return { call, authToken };
}

/** The `call` of an answer, or null when the answer names none (or an unreadable one). */
function readCallAnswer(value: unknown): Call | null {
  return isRecord(value) ? readCall(value.call) : null;
}

function sessionKeyOf(inputs: CallControllerInputs): string {
  return `${inputs.token ? "authenticated" : "anonymous"}:${inputs.userId ?? ""}:${inputs.workspaceId ?? ""}`;
}

function statusOf(error: unknown): number | null {
  return isRecord(error) && typeof error.status === "number" ? error.status : null;
}

export class CallController {
  private readonly api: CallApi;
  private readonly now: () => number;
  private readonly clock: () => number;
  private readonly random: () => number;
  private readonly log: Pick<Console, "info" | "warn" | "error">;
  /** Runs when a request answers 401: the session has ended. */
  onUnauthorized: (() => void) | null;

  private inputs: CallControllerInputs = { token: null, userId: null, workspaceId: null, selectedChannelId: null, knownChannelIds: [] };
  private known = new Set<string>();
  private sessionKey = sessionKeyOf(this.inputs);

  private calls = new Map<string, Call>();
  private currentCallId: string | null = null;
  private authToken: string | null = null;
  private timing: CallTimingTrace | null = null;
  private open = false;
  private flow: CallFlow = INITIAL_FLOW;
  private failedChannelId: string | null = null;
  private cancelled = new Set<string>();
  private version = 0;
  private deferredRefresh = false;
  private refreshSequence = new Map<string, number>();

  private syncedCall: Call | null = null;
  private syncedUserId: string | null = null;
  private snapshot: CallControllerSnapshot;
  private readonly listeners = new Set<() => void>();

  constructor(deps: CallControllerDependencies) {
    this.api = deps.api;
    this.now = deps.now ?? Date.now;
    this.clock = deps.clock ?? monotonicNow;
    this.random = deps.random ?? Math.random;
    this.log = deps.log ?? console;
    this.onUnauthorized = deps.onUnauthorized ?? null;
    this.snapshot = this.makeSnapshot();
  }

  // ---- reading ----------------------------------------------------------

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  };

  getSnapshot = (): CallControllerSnapshot => this.snapshot;

  get activeCall(): Call | null {
    if (!this.currentCallId) return null;
    for (const call of this.calls.values()) if (call.id === this.currentCallId) return call;
    return null;
  }

  get callFlow(): CallFlow {
    return this.flow;
  }

  get callBusy(): boolean {
    return isBusyPhase(this.flow.phase);
  }

  get canEndForEveryone(): boolean {
    const call = this.activeCall;
    return call !== null && call.createdBy === this.inputs.userId;
  }

  activeCallForChannel(channelId: string): Call | null {
    return this.calls.get(channelId) ?? null;
  }

  callFlowForChannel(channelId: string): CallFlow {
    return flowForChannel(this.flow, this.calls.get(channelId) ?? null, this.currentCallId, this.inputs.userId);
  }

  callBusyForChannel(channelId: string): boolean {
    return isBusyPhase(this.callFlowForChannel(channelId).phase);
  }

  // ---- inputs and wiring ------------------------------------------------

  /** New inputs from the shell; a new session key forgets every call (leaving the one the user was in). */
  setInputs(inputs: CallControllerInputs): void {
    const key = sessionKeyOf(inputs);
    const previous = this.inputs;
    this.inputs = { ...inputs, knownChannelIds: [...inputs.knownChannelIds] };
    this.known = new Set(inputs.knownChannelIds);
    if (key !== this.sessionKey) {
      const active = this.activeCall;
      if (previous.token && active && !isTempCallId(active.id)) {
        this.api.leaveCall(previous.token, active.id).catch((error: unknown) => this.log.warn("Failed to leave previous-session call:", error));
      }
      this.sessionKey = key;
      this.version += 1;
      this.calls = new Map();
      this.currentCallId = null;
      this.authToken = null;
      this.timing = null;
      this.open = false;
      this.failedChannelId = null;
      this.cancelled = new Set(this.flow.operationId ? [this.flow.operationId] : []);
      this.refreshSequence = new Map();
      this.deferredRefresh = false;
      this.flow = nextFlow(this.flow, { type: "reset" });
    }
    this.commit();
  }

  /** Follows the connection's call events and refreshes every channel after each reconnect. */
  attach(realtime: CallRealtime): () => void {
    const stops = CALL_EVENTS.map((name) => realtime.subscribe(name, (channelId: string, call: unknown) => this.applyCallEvent(channelId, call)));
    stops.push(
      realtime.subscribe("callRingingStopped", (channelId: string, callId: string, reason: string | null) =>
        this.applyRingingStopped(channelId, callId, reason),
      ),
    );
    stops.push(realtime.addReconnectListener(() => void this.refreshAll()));
    return () => {
      for (const stop of stops) stop();
    };
  }

  // ---- the user's operations ---------------------------------------------

  /** Starts a call in a channel, or joins the one it has, or shows the user's own call again. */
  startCall = async (channelId: string, kind: CallKind): Promise<void> => {
    const { token, userId } = this.inputs;
    if (!token || !userId || this.callBusy) return;
    const existing = this.calls.get(channelId);
    if (existing && !isTempCallId(existing.id) && isActiveCall(existing)) {
      await this.joinCall(existing);
      return;
    }
    const active = this.activeCall;
    if (active && isActiveCall(active) && (active.createdBy === userId || active.participants.some((p) => p.userId === userId && p.status === "joined"))) {
      this.open = true;
      this.commit();
      return;
    }
    const now = this.now();
    const operationId = makeOperationId("start", now, this.random);
    await this.openCall("start", token, now, operationId, makeOptimisticCall(operationId, channelId, userId, kind, now));
  };

  joinCall = async (callArg?: Call | null): Promise<void> => {
    const token = this.inputs.token;
    const call = callArg ?? this.activeCall;
    if (!token || !call || this.callBusy || isTempCallId(call.id)) return;
    const now = this.now();
    await this.openCall("join", token, now, makeOperationId("join", now, this.random), call);
  };

  declineCall = async (callArg?: Call | null): Promise<void> => {
    const token = this.inputs.token;
    const call = callArg ?? this.activeCall;
    if (!token || !call || this.callBusy || isTempCallId(call.id)) return;
    this.apply({ type: "leaveRequested", callId: call.id, kind: call.kind });
    this.version += 1;
    if (this.calls.get(call.channelId)?.id === call.id) this.calls.delete(call.channelId);
    if (this.currentCallId === call.id) this.closeView(false);
    this.commit();
    try {
      await this.api.declineCall(token, call.id);
    } catch (error) {
      if (statusOf(error) === 401) this.onUnauthorized?.();
      await this.restoreChannel(call.channelId);
      this.log.error("Failed to decline call:", error);
    } finally {
      this.apply({ type: "dismiss" });
      this.commit();
    }
  };

  leaveCall = (): Promise<void> => this.leaveOrEnd("leave");

  endCall = (): Promise<void> => this.leaveOrEnd("end");

  /** The meeting room says the user is out of the room. */
  handleRoomLeft = (state: string): Promise<void> => {
    const active = this.activeCall;
    if (state === "ended" && active && active.createdBy === this.inputs.userId) return this.endCall();
    return this.leaveCall();
  };

  /** The meeting room says the user is in the room. */
  markSdkJoined = (): void => {
    this.apply({ type: "sdkJoined" });
    this.commit();
  };

  /** Joins the call a web address names, when it is still the channel's active call. */
  joinAddressedCall = async (channelId: string, callId: string): Promise<void> => {
    const token = this.inputs.token;
    if (!token) return;
    const key = this.sessionKey;
    try {
      const call = readCallAnswer(await this.api.getActiveChannelCall(token, channelId));
      if (this.sessionKey !== key) return;
      if (!isActiveCall(call) || call.id !== callId || call.channelId !== channelId) {
        if (this.callBusy) return;
        this.failedChannelId = channelId;
        this.apply({ type: "operationFailed", message: "This call has ended." });
        this.commit();
        return;
      }
      this.version += 1;
      this.calls.set(channelId, call);
      this.commit();
      await this.joinCall(call);
    } catch (error) {
      this.log.warn("Failed to load active call:", error);
    }
  };

  /** Forgets the failure notice (the flow's error). */
  dismissFailure = (): void => {
    if (this.flow.error === null && this.failedChannelId === null) return;
    this.failedChannelId = null;
    if (!this.callBusy) this.apply({ type: "dismiss" });
    this.commit();
  };

  private async leaveOrEnd(kind: "leave" | "end"): Promise<void> {
    if (this.flow.operationId) this.cancelled.add(this.flow.operationId);
    this.version += 1;
    const token = this.inputs.token;
    const call = this.activeCall;
    if (!token || !call || isTempCallId(call.id)) {
      if (call && this.calls.get(call.channelId)?.id === call.id) this.calls.delete(call.channelId);
      this.closeView(false);
      this.apply({ type: "dismiss" });
      this.commit();
      return;
    }
    this.apply(kind === "leave" ? { type: "leaveRequested", callId: call.id, kind: call.kind } : { type: "endRequested", callId: call.id, kind: call.kind });
    this.closeView(false);
    if (this.calls.get(call.channelId)?.id === call.id) this.calls.delete(call.channelId);
    this.commit();
    try {
      const answer = await (kind === "leave" ? this.api.leaveCall(token, call.id) : this.api.endCall(token, call.id));
      const returned = readCallAnswer(answer);
      if (returned && this.inputs.token === token) {
        if (isActiveCall(returned)) this.calls.set(returned.channelId, returned);
        else this.calls.delete(returned.channelId);
      }
    } catch (error) {
      if (statusOf(error) === 401) this.onUnauthorized?.();
      await this.restoreChannel(call.channelId);
      this.log.error(kind === "leave" ? "Failed to leave call:" : "Failed to end call:", error);
    } finally {
      this.apply({ type: "dismiss" });
      this.commit();
    }
  }

  /**
   * The opening a start and a join share: the call shows at once (a start's is optimistic),
   * the service is asked, and its call and meeting token replace what was shown, or the
   * failure shows in the channel. An answer for an opening the user cancelled meanwhile is
   * taken back at the service; one for an older session or operation is dropped.
   */
  private async openCall(action: CallOpening, token: string, now: number, operationId: string, shown: Call): Promise<void> {
    const texts = OPENING_TEXTS[action];
    const channelId = shown.channelId;
    const optimistic = isTempCallId(shown.id);
    const trace = makeTimingTrace(action, shown.id, now, this.clock, this.random);
    this.version += 1;
    this.apply({ type: action === "start" ? "startRequested" : "joinRequested", operationId, callId: shown.id, kind: shown.kind });
    this.calls.set(channelId, shown);
    this.currentCallId = shown.id;
    this.authToken = null;
    this.timing = trace;
    this.open = true;
    this.failedChannelId = null;
    this.commit();
    this.mark(trace, "client_click");
    this.mark(trace, "backend_request_start");
    const sentAt = this.clock();
    const key = this.sessionKey;
    try {
      const request = action === "start" ? this.api.createCall(token, channelId, shown.kind) : this.api.joinCall(token, shown.id);
      const answer = readTokenAnswer(await request, texts.failed);
      this.mark(trace, "backend_response", { backendRoundTripMs: Math.round(this.clock() - sentAt) });
      if (this.cancelled.has(operationId)) {
        this.cancelled.delete(operationId);
        const undo = action === "start" ? this.api.endCall(token, answer.call.id) : this.api.leaveCall(token, answer.call.id);
        undo.catch((error: unknown) => this.log.warn(texts.undoFailed, error));
        return;
      }
      if (this.flow.operationId !== operationId || this.sessionKey !== key) return;
      if (optimistic && this.calls.get(channelId)?.id === shown.id) this.calls.delete(channelId);
      this.putCall(answer.call);
      this.currentCallId = answer.call.id;
      this.authToken = answer.authToken;
      this.timing = trace;
      this.open = true;
      this.apply({ type: "backendSucceeded", operationId, callId: answer.call.id, kind: answer.call.kind });
      this.commit();
    } catch (error) {
      const message = errorMessage(error, texts.unknown);
      this.mark(trace, "backend_response_error", { backendRoundTripMs: Math.round(this.clock() - sentAt), message });
      if (statusOf(error) === 401) this.onUnauthorized?.();
      if (this.flow.operationId !== operationId || this.sessionKey !== key) return;
      const current = this.calls.get(channelId);
      if (optimistic) {
        // Another member's call came first: the user joins that one instead.
        if (current && current.id !== shown.id && !isTempCallId(current.id) && isActiveCall(current)) {
          this.apply({ type: "dismiss" });
          this.commit();
          await this.joinCall(current);
          return;
        }
        if (current?.id === shown.id) this.calls.delete(channelId);
      }
      this.closeView(false);
      this.failedChannelId = channelId;
      this.apply({ type: "operationFailed", message: errorMessage(error, texts.failed) });
      this.commit();
      this.log.error(`${texts.failed}:`, error);
    }
  }

  // ---- refreshes ----------------------------------------------------------

  private async restoreChannel(channelIdArg?: string): Promise<void> {
    const token = this.inputs.token;
    const channelId = channelIdArg ?? this.activeCall?.channelId ?? this.inputs.selectedChannelId;
    if (!token || !channelId) return;
    const key = this.sessionKey;
    try {
      const call = readCallAnswer(await this.api.getActiveChannelCall(token, channelId));
      if (this.sessionKey !== key || this.inputs.token !== token) return;
      this.version += 1;
      if (isActiveCall(call)) this.calls.set(channelId, call);
      else this.calls.delete(channelId);
      this.commit();
    } catch (error) {
      this.log.warn("Failed to restore active call state:", error);
    }
  }

  /** Asks the service for one channel's active call; a stale answer is dropped and a full refresh follows later. */
  refreshActiveCall = async (channelId: string): Promise<void> => {
    const token = this.inputs.token;
    if (!token) return;
    const key = this.sessionKey;
    const version = this.version;
    const sequence = (this.refreshSequence.get(channelId) ?? 0) + 1;
    this.refreshSequence.set(channelId, sequence);
    const busyBefore = this.callBusy;
    try {
      const call = readCallAnswer(await this.api.getActiveChannelCall(token, channelId));
      if (this.sessionKey !== key || this.inputs.token !== token) return;
      const changed = this.version !== version;
      const busy = busyBefore || this.callBusy;
      if (changed || busy) {
        this.deferredRefresh = true;
        this.commit();
        return;
      }
      if (this.refreshSequence.get(channelId) !== sequence) return;
      const heldActive = this.activeCall?.channelId === channelId;
      if (isActiveCall(call)) this.calls.set(channelId, call);
      else this.calls.delete(channelId);
      if (!isActiveCall(call) && heldActive) this.closeView(true);
      this.commit();
    } catch (error) {
      if (statusOf(error) === 401) this.onUnauthorized?.();
      this.log.warn("Failed to load active call:", error);
    }
  };

  /** Refreshes every known channel, six requests at a time; deferred while an operation runs. */
  refreshAll = async (): Promise<void> => {
    if (this.callBusy) {
      this.deferredRefresh = true;
      return;
    }
    const ids = new Set<string>(this.inputs.knownChannelIds);
    for (const channelId of this.calls.keys()) ids.add(channelId);
    const active = this.activeCall;
    if (active) ids.add(active.channelId);
    if (this.inputs.selectedChannelId) ids.add(this.inputs.selectedChannelId);
    const all = [...ids];
    for (let index = 0; index < all.length; index += REFRESH_BATCH) {
      await Promise.all(all.slice(index, index + REFRESH_BATCH).map((channelId) => this.refreshActiveCall(channelId)));
    }
  };

  // ---- socket events ------------------------------------------------------

  /** A call event: only for a channel the user is in, with a readable call. */
  applyCallEvent(channelId: string, value: unknown): void {
    if (!this.known.has(channelId)) return;
    const call = readCall(value);
    if (!call || call.channelId !== channelId) return;
    const active = isActiveCall(call);
    const entry = this.calls.get(channelId);
    // An ended call the client does not hold says nothing about the call the channel holds now.
    if (!active && entry?.id !== call.id && this.currentCallId !== call.id) return;
    if (
      active &&
      this.flow.action === "start" &&
      this.flow.phase === "starting" &&
      isTempCallId(this.currentCallId) &&
      entry?.id === this.currentCallId &&
      entry.channelId === channelId
    ) {
      this.currentCallId = call.id;
    }
    this.version += 1;
    if (active) this.calls.set(channelId, call);
    else this.calls.delete(channelId);
    if (this.currentCallId === call.id && !active) this.closeView(true);
    this.commit();
  }

  applyRingingStopped(channelId: string, callId: string, reason: string | null): void {
    if (reason === "answered" || !this.known.has(channelId)) return;
    const held = this.calls.get(channelId)?.id === callId;
    if (!held && this.currentCallId !== callId) return;
    if (held) this.calls.delete(channelId);
    this.version += 1;
    if (this.currentCallId === callId) this.closeView(true);
    this.commit();
  }

  // ---- internals ----------------------------------------------------------

  private putCall(call: Call): void {
    if (isActiveCall(call)) this.calls.set(call.channelId, call);
    else this.calls.delete(call.channelId);
  }

  private closeView(resetFlow: boolean): void {
    this.currentCallId = null;
    this.authToken = null;
    this.timing = null;
    this.open = false;
    if (resetFlow) this.apply({ type: "dismiss" });
  }

  private apply(event: CallFlowEvent): void {
    this.flow = nextFlow(this.flow, event);
  }

  private mark(trace: CallTimingTrace, phase: string, extra?: Record<string, unknown>): void {
    logTimingMark(trace, phase, extra, this.clock, (...args) => this.log.info(...args));
  }

  /** Syncs the flow with the active call when it or the user changed, then tells the views. */
  private commit(): void {
    const active = this.activeCall;
    const call = isActiveCall(active) ? active : null;
    if (call !== this.syncedCall || this.inputs.userId !== this.syncedUserId) {
      this.syncedCall = call;
      this.syncedUserId = this.inputs.userId;
      this.apply({ type: "sync", call, currentUserId: this.inputs.userId });
    }
    if (this.deferredRefresh && !this.callBusy) {
      this.deferredRefresh = false;
      queueMicrotask(() => void this.refreshAll());
    }
    this.snapshot = this.makeSnapshot();
    for (const listener of [...this.listeners]) listener();
  }

  private makeSnapshot(): CallControllerSnapshot {
    return {
      callsByChannel: new Map(this.calls),
      currentCallId: this.currentCallId,
      callAuthToken: this.authToken,
      callTiming: this.timing,
      isCallOpen: this.open,
      callFlow: this.flow,
      failedChannelId: this.failedChannelId,
    };
  }
}
