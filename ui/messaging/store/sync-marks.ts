/**
 * How far each channel's timeline is known without a gap: the "synced"
 * sequence number. Catch-up after a reconnect starts from it.
 *
 * Only answers that cover every message up to a number move it: the
 * bootstrap's snapshot, catch-up pages read from at most the mark, and live
 * socket events while the channel is live (the open channel, after a
 * completed catch-up, with the socket up since). The answer to one's own send
 * never moves it: that message may be newer than others the client missed
 * while its socket was down.
 *
 * A channel stops being live when a catch-up starts (every reconnect starts
 * one), when another channel opens, and when the session ends.
 */

export interface SyncMark {
  /** Every message up to this sequence number is held (0: none yet). */
  readonly seq: number;
  /** Live socket events move the mark forward. */
  readonly live: boolean;
}

export type SyncMarks = ReadonlyMap<string, SyncMark>;

function withMark(marks: SyncMarks, channelId: string, mark: SyncMark): SyncMarks {
  const held = marks.get(channelId);
  if (held && held.seq === mark.seq && held.live === mark.live) return marks;
  const next = new Map(marks);
  next.set(channelId, mark);
  return next;
}

/** A bootstrap's snapshot: everything up to its newest sequence number is known; not live until caught up. */
export function fromSnapshot(marks: SyncMarks, channelId: string, latestSeq: number): SyncMarks {
  const held = marks.get(channelId);
  return withMark(marks, channelId, { seq: Math.max(held?.seq ?? 0, latestSeq), live: false });
}

/** Live events no longer move this channel's mark (a catch-up is starting). */
export function freeze(marks: SyncMarks, channelId: string): SyncMarks {
  const held = marks.get(channelId);
  return held && held.live ? withMark(marks, channelId, { ...held, live: false }) : marks;
}

/** No channel is live (another channel opens). */
export function freezeAll(marks: SyncMarks): SyncMarks {
  let next = marks;
  for (const channelId of marks.keys()) next = freeze(next, channelId);
  return next;
}

/** A catch-up page holding every message after `from` up to `top`: moves the mark when it starts at or before it. */
export function afterPage(marks: SyncMarks, channelId: string, from: number, top: number): SyncMarks {
  const held = marks.get(channelId);
  if (!held || from > held.seq || top <= held.seq) return marks;
  return withMark(marks, channelId, { ...held, seq: top });
}

/** A completed catch-up: from now on live events move the mark. */
export function goLive(marks: SyncMarks, channelId: string): SyncMarks {
  const held = marks.get(channelId);
  return held ? withMark(marks, channelId, { ...held, live: true }) : marks;
}

/** A live socket event of the channel: moves the mark only while the channel is live. */
export function afterLiveEvent(marks: SyncMarks, channelId: string, seq: number): SyncMarks {
  const held = marks.get(channelId);
  if (!held || !held.live || !(seq > held.seq)) return marks;
  return withMark(marks, channelId, { ...held, seq });
}
