/**
 * The one-line notice shown when the open channel goes away under the user:
 * deleted by someone, or the user was taken out of it. Set by the workspace
 * loader's real-time wiring, shown and dismissed by the sidebar.
 */
import { createStore } from "zustand/vanilla";

export interface ChannelNoticeState {
  text: string | null;
}

export const channelNoticeStore = createStore<ChannelNoticeState>()(() => ({ text: null }));

export type ChannelGone = "deleted" | "removed";

/** The notice for a channel that went away; `name` is the channel's name without "#". */
export function channelGoneText(reason: ChannelGone, name: string | null): string {
  const label = name ? `#${name}` : "This channel";
  return reason === "deleted" ? `${label} was deleted.` : `You are no longer a member of ${label}.`;
}

// Channels the user is deleting or leaving here, with when they said so: the echo of their own
// action needs no notice. Any event for the channel uses the mark up, whether the channel was still
// open or not (the user's own view may have closed it first), so a stale mark never hides the
// notice of a later, real deletion; a mark whose echo never came lapses.
const ownActions = new Map<string, number>();
const OWN_ACTION_LAPSE_MS = 30_000;

/** Marks a channel the user is about to delete or leave, so the echo of it shows no notice. */
export function expectChannelGone(channelId: string, now = Date.now()): void {
  ownActions.set(channelId, now);
}

/** Takes back the mark of an action that failed. */
export function forgetChannelGone(channelId: string): void {
  ownActions.delete(channelId);
}

/**
 * A channel went away: shows the notice when it was the open one, unless the user made it go.
 * Uses up the user's mark for the channel either way.
 */
export function noticeChannelGone(channelId: string, text: string, wasOpen: boolean, now = Date.now()): void {
  const marked = ownActions.get(channelId);
  ownActions.delete(channelId);
  const own = marked !== undefined && now - marked < OWN_ACTION_LAPSE_MS;
  if (own || !wasOpen) return;
  channelNoticeStore.setState({ text });
}

export function dismissChannelNotice(): void {
  channelNoticeStore.setState({ text: null });
}
