/**
 * Unsent composer text, kept per channel on this device (localStorage) so it
 * survives a channel switch and a restart. Sending clears the channel's draft;
 * signing out clears them all.
 */

const PREFIX = "orbisk.draft.";
/** Drafts older than this are forgotten when read. */
const MAX_AGE_MS = 30 * 24 * 60 * 60 * 1000;

interface StoredDraft {
  html: string;
  savedAt: number;
}

function storage(): Storage | null {
  try {
    return typeof localStorage === "undefined" ? null : localStorage;
  } catch {
    return null;
  }
}

/** Whether editor HTML holds nothing worth keeping. */
export function isBlankHtml(html: string): boolean {
  return html.trim() === "" || /^(?:<p(?:\s[^>]*)?>\s*<\/p>)+$/.test(html.trim());
}

export function loadDraft(channelId: string, now: number = Date.now()): string {
  const store = storage();
  if (!store || !channelId) return "";
  const raw = store.getItem(PREFIX + channelId);
  if (!raw) return "";
  try {
    const draft = JSON.parse(raw) as Partial<StoredDraft>;
    if (typeof draft.html !== "string" || typeof draft.savedAt !== "number" || now - draft.savedAt > MAX_AGE_MS) {
      store.removeItem(PREFIX + channelId);
      return "";
    }
    return draft.html;
  } catch {
    store.removeItem(PREFIX + channelId);
    return "";
  }
}

export function saveDraft(channelId: string, html: string, now: number = Date.now()): void {
  const store = storage();
  if (!store || !channelId) return;
  if (isBlankHtml(html)) {
    store.removeItem(PREFIX + channelId);
    return;
  }
  try {
    store.setItem(PREFIX + channelId, JSON.stringify({ html, savedAt: now } satisfies StoredDraft));
  } catch (error) {
    // A full store loses the draft, never the text on screen.
    console.warn("[Composer] Could not keep the draft on this device:", error);
  }
}

export function clearDraft(channelId: string): void {
  storage()?.removeItem(PREFIX + channelId);
}

const replacedListeners = new Set<(channelId: string) => void>();

/** Replaces the channel's draft, and the text of its composer when one shows it (quick prompts). */
export function replaceDraft(channelId: string, html: string): void {
  saveDraft(channelId, html);
  for (const listener of replacedListeners) listener(channelId);
}

/** Calls `listener` with the channel whose draft was replaced; answers the unsubscribe. */
export function onDraftReplaced(listener: (channelId: string) => void): () => void {
  replacedListeners.add(listener);
  return () => {
    replacedListeners.delete(listener);
  };
}

/** Forgets every channel's draft (sign-out). */
export function clearAllDrafts(): void {
  const store = storage();
  if (!store) return;
  const keys: string[] = [];
  for (let i = 0; i < store.length; i += 1) {
    const key = store.key(i);
    if (key?.startsWith(PREFIX)) keys.push(key);
  }
  for (const key of keys) store.removeItem(key);
}
