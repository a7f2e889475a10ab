/**
 * Reactions changed by the signed-in user before the service confirmed them.
 *
 * A toggle shows at once; the service's answer and its "reaction-toggled"
 * echo then arrive in either order, possibly after other people's events for
 * the same message. The ledger keeps, per message, the last list the service
 * sent and the user's changes still in flight, so that:
 * - an event from the service replaces the list but keeps the user's pending
 *   changes on top (adding and removing are idempotent, so re-applying one
 *   the event already holds changes nothing);
 * - a failed change is undone on the latest list, never by restoring an old
 *   copy that would drop what others did meanwhile.
 */
import type { Reaction } from "./types";

export type ReactionOp = "add" | "remove";

/** The user's change of one emoji: the list it gives (the same list when it changes nothing). */
export function applyReactionChange(list: readonly Reaction[], emoji: string, op: ReactionOp, userId: string): readonly Reaction[] {
  const index = list.findIndex((reaction) => reaction.emoji === emoji);
  const held = index === -1 ? undefined : list[index];
  if (op === "add") {
    if (!held) return [...list, { emoji, count: 1, userIds: [userId], hasCurrentUser: true }];
    if (held.userIds.includes(userId)) return list;
    const next = list.slice();
    next[index] = { ...held, count: held.count + 1, userIds: [...held.userIds, userId], hasCurrentUser: true };
    return next;
  }
  if (!held || !held.userIds.includes(userId)) return list;
  const userIds = held.userIds.filter((id) => id !== userId);
  const count = Math.max(0, held.count - 1);
  if (count === 0 || userIds.length === 0) return list.toSpliced(index, 1);
  const next = list.slice();
  next[index] = { ...held, count, userIds, hasCurrentUser: false };
  return next;
}

/** A click on a chip or a quick toggle: remove when the user has this emoji, else add. */
export function reactionOpFor(list: readonly Reaction[], emoji: string): ReactionOp {
  return list.some((reaction) => reaction.emoji === emoji && reaction.hasCurrentUser) ? "remove" : "add";
}

interface PendingChange {
  id: number;
  emoji: string;
  op: ReactionOp;
}

interface Entry {
  /** The service's list as last known (its answer folded in). */
  confirmed: readonly Reaction[];
  pending: PendingChange[];
}

export interface BegunChange {
  /** Settles the change later. */
  id: number;
  /** The list to show now. */
  shown: readonly Reaction[];
}

const fold = (list: readonly Reaction[], pending: readonly PendingChange[], userId: string) =>
  pending.reduce((current, change) => applyReactionChange(current, change.emoji, change.op, userId), list);

export class ReactionLedger {
  private readonly entries = new Map<string, Entry>();
  private counter = 0;

  /** Starts a change from the list now shown. */
  begin(messageId: string, shown: readonly Reaction[], emoji: string, op: ReactionOp, userId: string): BegunChange {
    const entry = this.entries.get(messageId) ?? { confirmed: shown, pending: [] };
    const change: PendingChange = { id: (this.counter += 1), emoji, op };
    entry.pending.push(change);
    this.entries.set(messageId, entry);
    return { id: change.id, shown: applyReactionChange(shown, emoji, op, userId) };
  }

  /**
   * The service answered. Success folds the change into the confirmed list;
   * failure drops it. Answers the list to show, or null when this message has
   * no record of the change (it was cleared meanwhile).
   */
  settle(messageId: string, changeId: number, ok: boolean, userId: string): readonly Reaction[] | null {
    const entry = this.entries.get(messageId);
    const change = entry?.pending.find((candidate) => candidate.id === changeId);
    if (!entry || !change) return null;
    const pending = entry.pending.filter((candidate) => candidate !== change);
    const confirmed = ok ? applyReactionChange(entry.confirmed, change.emoji, change.op, userId) : entry.confirmed;
    if (pending.length === 0) this.entries.delete(messageId);
    else this.entries.set(messageId, { confirmed, pending });
    return fold(confirmed, pending, userId);
  }

  /** The service's list from an event, with the user's changes in flight on top. */
  onEvent(messageId: string, incoming: readonly Reaction[], userId: string | null): readonly Reaction[] {
    const entry = this.entries.get(messageId);
    if (!entry || userId === null) return incoming;
    entry.confirmed = incoming;
    return fold(incoming, entry.pending, userId);
  }

  /** Whether a change of this message is still in flight. */
  isPending(messageId: string): boolean {
    return this.entries.has(messageId);
  }

  clear(): void {
    this.entries.clear();
  }
}
