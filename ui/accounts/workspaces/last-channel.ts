/**
 * The channel last open in each workspace, so switching back opens it again.
 * Kept in the persistent store under one key per workspace; a switch marks the
 * target so that only the activation it causes restores (a link that names a
 * channel keeps its own).
 */

type Store = Pick<Storage, "getItem" | "setItem">;

const keyOf = (orgId: string) => `orbisk.lastChannel.${orgId}`;

let restoreOnActivation: string | null = null;

export function rememberChannel(orgId: string, channelId: string, store: Store = localStorage): void {
  store.setItem(keyOf(orgId), channelId);
}

export function rememberedChannel(orgId: string, store: Store = localStorage): string | null {
  return store.getItem(keyOf(orgId));
}

/** Marks the workspace a switch is opening. */
export function markSwitchTarget(orgId: string): void {
  restoreOnActivation = orgId;
}

/**
 * The channel to open when `orgId` became active after a switch: the
 * remembered one when it is still listed and not already open. Consumes the
 * switch mark.
 */
export function channelToRestore(
  orgId: string,
  listedChannelIds: readonly string[],
  selectedChannelId: string | null,
  store: Store = localStorage,
): string | null {
  if (restoreOnActivation !== orgId) return null;
  restoreOnActivation = null;
  const remembered = rememberedChannel(orgId, store);
  if (!remembered || remembered === selectedChannelId || !listedChannelIds.includes(remembered)) return null;
  return remembered;
}

/** Ctrl+1 … Ctrl+9 (Cmd on macOS): the 0-based rail position, or null for any other key. */
export function railShortcutIndex(event: Pick<KeyboardEvent, "key" | "ctrlKey" | "metaKey" | "altKey" | "shiftKey">): number | null {
  if (!(event.ctrlKey || event.metaKey) || event.altKey || event.shiftKey) return null;
  if (!/^[1-9]$/.test(event.key)) return null;
  return Number(event.key) - 1;
}
