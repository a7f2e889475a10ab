/** Which calls ring for the user outside the channel they are looking at (pure). */
import { derivePhase } from "./call-flow";
import type { Call } from "./call-record";

/**
 * The ringing or live calls the user may join, newest first, except the open
 * channel's (its banner shows it) and except while the call layer is open.
 */
export function incomingCalls(calls: ReadonlyMap<string, Call>, userId: string | null, selectedChannelId: string | null, callOpen: boolean): Call[] {
  if (callOpen || !userId) return [];
  return [...calls.values()]
    .filter((call) => call.channelId !== selectedChannelId && call.status === "ringing" && derivePhase(call, userId) === "incoming")
    .filter((call) => call.participants.some((entry) => entry.userId === userId && entry.status === "ringing") || call.participants.every((entry) => entry.userId !== userId))
    .sort((a, b) => b.startedAt - a.startedAt);
}
