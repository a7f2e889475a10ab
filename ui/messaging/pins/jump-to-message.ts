/**
 * Jumping to a message of the open channel: pages older messages in until
 * the message is held (or the channel has nothing older), so a pinned or
 * bookmarked message far back in history is reached too.
 */
import type { Token } from "../chat-api/client";
import type { ChannelStore, ChannelStoreValue } from "../store";

/** At most this many older pages are fetched for one jump (50 messages each). */
export const JUMP_PAGE_LIMIT = 40;

function lowestSeq(state: ChannelStoreValue): number | null {
  let lowest: number | null = null;
  for (const message of state.messages.values()) {
    const seq = message.messageSeq ?? 0;
    if (seq > 0 && (lowest === null || seq < lowest)) lowest = seq;
  }
  return lowest;
}

/** Resolves once the store satisfies the check (at once when it already does), or null after `timeoutMs`. */
export function whenStore(store: ChannelStore, check: (state: ChannelStoreValue) => boolean, timeoutMs = 15_000): Promise<boolean> {
  if (check(store.getState())) return Promise.resolve(true);
  return new Promise((resolve) => {
    const timer = setTimeout(() => {
      stop();
      resolve(false);
    }, timeoutMs);
    const stop = store.subscribe((state) => {
      if (!check(state)) return;
      clearTimeout(timer);
      stop();
      resolve(true);
    });
  });
}

/**
 * Makes sure the message is in the open timeline of `channelId`; answers
 * whether it is. Waits for the channel to open and for a page already under
 * way, then asks for older pages while the service has more.
 */
export async function ensureMessageLoaded(
  store: ChannelStore,
  channelId: string,
  messageId: string,
  token: Token,
  { maxPages = JUMP_PAGE_LIMIT, waitMs = 15_000 }: { maxPages?: number; waitMs?: number } = {},
): Promise<boolean> {
  const open = (state: ChannelStoreValue) => state.channelId === channelId && !state.loading;
  if (!(await whenStore(store, open, waitMs))) return false;
  const target = Number(messageId);
  for (let page = 0; page <= maxPages; page += 1) {
    if (!(await whenStore(store, (state) => !open(state) || !state.loadingOlder, waitMs))) return false;
    const state = store.getState();
    if (!open(state)) return false;
    if (state.messages.has(messageId)) return true;
    const lowest = lowestSeq(state);
    // Ids are sequence numbers: once the held page starts before the message, it is not in this channel any more.
    if (!state.hasMoreMessages || lowest === null || !token || (Number.isFinite(target) && target > lowest) || page === maxPages) return false;
    const came = await state.loadOlderMessages(channelId, token, lowest);
    if (!came && !store.getState().loadingOlder && store.getState().messages.size === state.messages.size) return store.getState().messages.has(messageId);
  }
  return false;
}
