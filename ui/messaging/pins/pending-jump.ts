/**
 * A jump to a message asked for by a view outside the timeline (the files
 * browser, home, activity): the view opens the channel and leaves the jump
 * here; the channel's timeline takes it once it shows that channel.
 */
export interface PendingJump {
  channelId: string;
  messageId: string;
}

let pending: PendingJump | null = null;
const listeners = new Set<() => void>();

/** Leaves a jump for the timeline of `channelId`; a newer request replaces an older one. */
export function requestMessageJump(channelId: string, messageId: string): void {
  pending = { channelId, messageId };
  for (const listener of listeners) listener();
}

/** Takes the waiting jump when it is for this channel (it is then gone); else nothing. */
export function takePendingJump(channelId: string): string | null {
  if (pending?.channelId !== channelId) return null;
  const { messageId } = pending;
  pending = null;
  return messageId;
}

/** Calls `listener` whenever a jump is requested; answers the unsubscribe. */
export function onJumpRequested(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}
