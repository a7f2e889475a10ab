/**
 * The life of one outgoing message, as an explicit state machine:
 *
 *   queued ──post──▶ sending ──confirm──▶ confirmed
 *     ▲                │  │
 *     └─────hold───────┘  └──fail──▶ failed ──retry──▶ queued
 *
 * "queued" waits for the network (a message typed while offline); "hold" puts
 * a message whose request could not leave the machine back in the queue. A
 * failed message may still be confirmed by the service's echo when only its
 * answer was lost. The store flags of each phase are what the rows draw.
 */
import type { Message } from "../store";

export type OutgoingPhase = "queued" | "sending" | "failed" | "confirmed";
export type OutgoingEvent = "post" | "confirm" | "fail" | "hold" | "retry";

const TRANSITIONS: Record<OutgoingPhase, Partial<Record<OutgoingEvent, OutgoingPhase>>> = {
  queued: { post: "sending" },
  sending: { confirm: "confirmed", fail: "failed", hold: "queued" },
  failed: { retry: "queued", confirm: "confirmed" },
  confirmed: {},
};

/** The next phase, or null when the event does not apply to this phase. */
export function advance(phase: OutgoingPhase, event: OutgoingEvent): OutgoingPhase | null {
  return TRANSITIONS[phase][event] ?? null;
}

export type OutgoingFlags = Pick<Message, "_optimistic" | "_failed" | "_error">;

/** The client-only flags a message in this phase carries in the store. */
export function flagsFor(phase: Exclude<OutgoingPhase, "confirmed">, error?: string): OutgoingFlags {
  if (phase === "failed") return { _optimistic: false, _failed: true, _error: error ?? "Failed to send message" };
  return { _optimistic: true, _failed: false, _error: undefined };
}
