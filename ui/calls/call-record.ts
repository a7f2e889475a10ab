/**
 * The call record as the chat service sends it, read at the boundary: a
 * malformed record is no call at all. Also the optimistic call the client
 * shows before the service has answered a start, and operation ids.
 */
import { idText, isRecord } from "../shared/values";

export type CallKind = "audio" | "video";

export interface CallParticipant {
  userId: string;
  status: string;
  joinedAt: number | null;
  leftAt: number | null;
  declinedAt: number | null;
}

export interface Call {
  id: string;
  channelId: string;
  createdBy: string;
  kind: CallKind;
  status: string;
  startedAt: number;
  ringExpiresAt: number;
  endedAt: number | null;
  participants: CallParticipant[];
}

/** Ids of calls the client invented; they are never sent to the service. */
export const TEMP_CALL_PREFIX = "temp:";

/** How long the optimistic call says it rings; informative only, the service decides. */
export const OPTIMISTIC_RING_MS = 45_000;

export function isTempCallId(id: string | null | undefined): boolean {
  return typeof id === "string" && id.startsWith(TEMP_CALL_PREFIX);
}

/** A call that is ringing or live. */
export interface ActiveCall extends Call {
  status: "ringing" | "live";
}

export function isActiveCall(call: Call | null | undefined): call is ActiveCall {
  return call != null && (call.status === "ringing" || call.status === "live");
}

function millis(value: unknown): number | null {
  return typeof value === "number" && Number.isFinite(value) ? value : null;
}

function readParticipant(value: unknown): CallParticipant | null {
  if (!isRecord(value)) return null;
  const userId = idText(value.userId);
  if (!userId) return null;
  return {
    userId,
    status: typeof value.status === "string" ? value.status : "",
    joinedAt: millis(value.joinedAt),
    leftAt: millis(value.leftAt),
    declinedAt: millis(value.declinedAt),
  };
}

/** A `Call` from an untrusted value, or null when an id, channel, caller, kind or status is missing. */
export function readCall(value: unknown): Call | null {
  if (!isRecord(value)) return null;
  const id = idText(value.id);
  const channelId = idText(value.channelId);
  const createdBy = idText(value.createdBy);
  const kind = value.kind === "audio" || value.kind === "video" ? value.kind : null;
  if (!id || !channelId || !createdBy || !kind || typeof value.status !== "string") return null;
  const participants = Array.isArray(value.participants)
    ? value.participants.map(readParticipant).filter((entry): entry is CallParticipant => entry !== null)
    : [];
  return {
    id,
    channelId,
    createdBy,
    kind,
    status: value.status,
    startedAt: millis(value.startedAt) ?? 0,
    ringExpiresAt: millis(value.ringExpiresAt) ?? 0,
    endedAt: millis(value.endedAt),
    participants,
  };
}

/** Whether the user's participant entry says "joined". */
export function hasJoined(call: Call, userId: string | null): boolean {
  return userId !== null && call.participants.some((entry) => entry.userId === userId && entry.status === "joined");
}

/** "<action>:<epoch ms>:<8 random base-36 characters>". */
export function makeOperationId(action: "start" | "join", now: number, random: () => number = Math.random): string {
  return `${action}:${now}:${randomBase36(8, random)}`;
}

export function randomBase36(length: number, random: () => number = Math.random): string {
  let out = "";
  for (let index = 0; index < length; index += 1) out += Math.floor(random() * 36).toString(36);
  return out;
}

/** The call the client shows while the service has not answered a start yet. */
export function makeOptimisticCall(operationId: string, channelId: string, userId: string, kind: CallKind, now: number): Call {
  return {
    id: `${TEMP_CALL_PREFIX}${operationId}`,
    channelId,
    createdBy: userId,
    kind,
    status: "ringing",
    startedAt: now,
    ringExpiresAt: now + OPTIMISTIC_RING_MS,
    endedAt: null,
    participants: [{ userId, status: "joined", joinedAt: now, leftAt: null, declinedAt: null }],
  };
}
