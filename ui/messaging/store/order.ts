/** Message order: sequence number, then timestamp, then id. */
import type { Message } from "./types";

export function compareMessages(a: Message, b: Message): number {
  const seqA = a.messageSeq ?? 0;
  const seqB = b.messageSeq ?? 0;
  if (seqA > 0 && seqB > 0 && seqA !== seqB) return seqA - seqB;
  if (a.timestamp !== b.timestamp) return a.timestamp - b.timestamp;
  return a.id.localeCompare(b.id);
}

/** A new list of the map's ids in message order. */
export function sortedIds(messages: ReadonlyMap<string, Message>, ids: Iterable<string> = messages.keys()): string[] {
  const list = [...ids];
  list.sort((x, y) => compareMessages(messages.get(x) as Message, messages.get(y) as Message));
  return list;
}

/**
 * Places one id in an ordered list (which must not hold it): before the first
 * message that sorts after it, or at the end. The scan runs from the end,
 * where new messages land, and finds the same place as a scan from the start.
 */
export function insertId(order: readonly string[], messages: ReadonlyMap<string, Message>, id: string): string[] {
  const message = messages.get(id) as Message;
  let index = order.length;
  while (index > 0 && compareMessages(messages.get(order[index - 1] as string) as Message, message) > 0) index -= 1;
  return order.toSpliced(index, 0, id);
}

/** The highest sequence number among the messages, or 0. */
export function highestSeq(messages: Iterable<Message>): number {
  let highest = 0;
  for (const message of messages) if ((message.messageSeq ?? 0) > highest) highest = message.messageSeq ?? 0;
  return highest;
}

/**
 * Merges ids into an ordered list: ids the list already holds are taken out
 * and placed again, new ones are placed by binary search. Because the list is
 * kept in message order, the result equals a full sort of the union, at the
 * cost of a few comparisons per incoming id instead of one per held id.
 */
export function mergeIds(
  order: readonly string[],
  messages: ReadonlyMap<string, Message>,
  incoming: Iterable<string>,
  alreadyHeld: (id: string) => boolean,
): string[] {
  const unique = [...new Set(incoming)];
  const held = new Set(unique.filter(alreadyHeld));
  const base = held.size > 0 ? order.filter((id) => !held.has(id)) : order;
  const byOrder = (x: string, y: string) => compareMessages(messages.get(x) as Message, messages.get(y) as Message);
  unique.sort(byOrder);
  const result = new Array<string>(base.length + unique.length);
  let written = 0;
  let from = 0;
  for (const id of unique) {
    let lo = from;
    let hi = base.length;
    while (lo < hi) {
      const mid = (lo + hi) >>> 1;
      if (byOrder(base[mid] as string, id) > 0) hi = mid;
      else lo = mid + 1;
    }
    for (let i = from; i < lo; i += 1) result[written++] = base[i] as string;
    result[written++] = id;
    from = lo;
  }
  for (let i = from; i < base.length; i += 1) result[written++] = base[i] as string;
  return result;
}
