/**
 * The timeline's list of messages for layout, kept the same list while only
 * what rows read live from the store changed (reactions, thread counts): a
 * burst of reaction events then redraws the changed rows' chips and nothing
 * of the grouping around them.
 */
import type { Message } from "../store";

/** Fields the rows read from their live store record, so the layout does not need them. */
const LIVE_FIELDS: ReadonlySet<string> = new Set(["reactions", "threadCount", "threadParticipantIds"]);

function sameForLayout(a: Message, b: Message): boolean {
  if (a === b) return true;
  const keys = new Set([...Object.keys(a), ...Object.keys(b)]);
  for (const key of keys) {
    if (LIVE_FIELDS.has(key)) continue;
    if (a[key as keyof Message] !== b[key as keyof Message]) return false;
  }
  return true;
}

/** Answers the previous list when the next one holds the same messages with the same layout fields. */
export function layoutList(previous: readonly Message[] | null, next: readonly Message[]): readonly Message[] {
  if (!previous || previous.length !== next.length) return next;
  for (let i = 0; i < next.length; i += 1) {
    if (!sameForLayout(previous[i] as Message, next[i] as Message)) return next;
  }
  return previous;
}

/** A list keeper for one view: each call answers `layoutList` against the list it answered last. */
export function layoutListKeeper(): (next: readonly Message[]) => readonly Message[] {
  let previous: readonly Message[] | null = null;
  return (next) => (previous = layoutList(previous, next));
}

export const NO_MESSAGES: readonly Message[] = [];

/**
 * A store selector for one view: the open timeline's messages in order, as
 * the same list for as long as their layout fields stay the same, so a view
 * that selects it is not drawn again for a reaction.
 */
export function layoutSelector(): (state: { messages: ReadonlyMap<string, Message>; messageOrder: readonly string[] }) => readonly Message[] {
  const keep = layoutListKeeper();
  let seen: { messages: ReadonlyMap<string, Message>; order: readonly string[]; list: readonly Message[] } | null = null;
  return ({ messages, messageOrder }) => {
    if (seen && seen.messages === messages && seen.order === messageOrder) return seen.list;
    const list: Message[] = [];
    for (const id of messageOrder) {
      const message = messages.get(id);
      if (message) list.push(message);
    }
    seen = { messages, order: messageOrder, list: keep(list) };
    return seen.list;
  };
}
