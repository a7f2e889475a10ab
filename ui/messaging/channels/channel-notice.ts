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

// Channels the user is deleting or leaving here: their own event needs no notice.
const ownActions = new Set<string>();

/** Marks a channel the user is about to delete or leave, so the echo of it shows no notice. */
export function expectChannelGone(channelId: string): void {
  ownActions.add(channelId);
}

/** Shows the notice for a channel that went away, unless the user made it go. */
export function noticeChannelGone(channelId: string, text: string): void {
  if (ownActions.delete(channelId)) return;
  channelNoticeStore.setState({ text });
}

export function dismissChannelNotice(): void {
  channelNoticeStore.setState({ text: null });
}
