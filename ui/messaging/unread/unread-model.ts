/**
 * What the sidebar, the window title and the keyboard navigation make of the
 * channels' unread counts. Counts are read defensively: anything that is not a
 * finite number above 0 shows as no unread messages.
 */
import type { Channel } from "../chat-api/wire";

export const APP_TITLE = "Orbisk";

/** The channel's unread count as shown: a finite count above 0, else 0 (negative, text, absent). */
export function unreadCountOf(channel: Pick<Channel, "unread_count">): number {
  const count = channel.unread_count as unknown;
  return typeof count === "number" && Number.isFinite(count) && count > 0 ? Math.floor(count) : 0;
}

/** The badge of a row: its unread count unless the channel is the selected one. */
export function badgeCount(channel: Pick<Channel, "id" | "unread_count">, selectedChannelId: string | null): number {
  return channel.id === selectedChannelId ? 0 : unreadCountOf(channel);
}

/** The total of the badges over every listed channel. */
export function totalUnread(channels: readonly Pick<Channel, "id" | "unread_count">[], selectedChannelId: string | null): number {
  return channels.reduce((sum, channel) => sum + badgeCount(channel, selectedChannelId), 0);
}

/** "(3) Orbisk" while anything is unread, else "Orbisk". */
export function windowTitle(total: number): string {
  return total > 0 ? `(${total}) ${APP_TITLE}` : APP_TITLE;
}

export type Direction = "previous" | "next";

/**
 * The channel before or after the current one in sidebar order, wrapping
 * around; with no current channel, the first (next) or last (previous).
 */
export function adjacentChannel(order: readonly string[], currentId: string | null, direction: Direction): string | null {
  if (order.length === 0) return null;
  const index = currentId === null ? -1 : order.indexOf(currentId);
  if (index === -1) return direction === "next" ? (order[0] ?? null) : (order[order.length - 1] ?? null);
  const step = direction === "next" ? 1 : -1;
  const next = order[(index + step + order.length) % order.length] ?? null;
  return next === currentId ? null : next;
}

/** The nearest channel with unread messages before or after the current one, wrapping around; none when nothing is unread. */
export function adjacentUnread(
  channels: readonly Pick<Channel, "id" | "unread_count">[],
  currentId: string | null,
  direction: Direction,
): string | null {
  const n = channels.length;
  if (n === 0) return null;
  const start = currentId === null ? -1 : channels.findIndex((channel) => channel.id === currentId);
  const step = direction === "next" ? 1 : -1;
  let index = start === -1 ? (direction === "next" ? -1 : n) : start;
  for (let seen = 0; seen < n; seen += 1) {
    index = (index + step + n) % n;
    const channel = channels[index];
    if (channel && channel.id !== currentId && unreadCountOf(channel) > 0) return channel.id;
  }
  return null;
}

/**
 * Whether a message arriving in a channel counts as read at once: only in the
 * selected channel while the window has the focus. In the selected channel of
 * an unfocused window it stays unread until the user comes back.
 */
export function readsOnArrival(isSelected: boolean, windowFocused: boolean): boolean {
  return isSelected && windowFocused;
}
