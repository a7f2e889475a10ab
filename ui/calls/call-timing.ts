/**
 * Timing traces of a start or join: each mark is one "[CallTiming]" line with
 * the time since the user's click, so a slow step shows in the console.
 */
import { randomBase36 } from "./call-record";

export interface CallTimingTrace {
  traceId: string;
  action: "start" | "join";
  callId: string;
  startedAtMs: number;
}

/** The monotonic clock where there is one, else the wall clock. */
export function monotonicNow(): number {
  return typeof performance !== "undefined" && typeof performance.now === "function" ? performance.now() : Date.now();
}

export function makeTimingTrace(
  action: "start" | "join",
  callId: string,
  now: number,
  clock: () => number = monotonicNow,
  random: () => number = Math.random,
): CallTimingTrace {
  return { traceId: `${action}:${callId}:${now}:${randomBase36(6, random)}`, action, callId, startedAtMs: clock() };
}

/** Writes one timing mark of a trace. */
export function logTimingMark(
  trace: CallTimingTrace | null,
  phase: string,
  extra: Record<string, unknown> = {},
  clock: () => number = monotonicNow,
  log: (...args: unknown[]) => void = console.info,
): void {
  if (!trace) return;
  log("[CallTiming]", {
    traceId: trace.traceId,
    action: trace.action,
    callId: trace.callId,
    phase,
    elapsedMs: Math.round(clock() - trace.startedAtMs),
    ...extra,
  });
}
