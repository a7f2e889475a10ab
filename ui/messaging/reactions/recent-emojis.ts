/** The user's recently used reaction emojis, kept in the persistent key–value store under "recentEmojis". */
import { readRecent, withRecent } from "./emoji-catalog";

const KEY = "recentEmojis";

export function loadRecentEmojis(storage: Pick<Storage, "getItem"> | null = safeStorage()): string[] {
  try {
    return readRecent(storage?.getItem(KEY) ?? null);
  } catch {
    return [];
  }
}

export function rememberEmoji(emoji: string, storage: Pick<Storage, "getItem" | "setItem"> | null = safeStorage()): string[] {
  const next = withRecent(loadRecentEmojis(storage), emoji);
  try {
    storage?.setItem(KEY, JSON.stringify(next));
  } catch {
    // A full or refused store only loses the ordering of the picker.
  }
  return next;
}

function safeStorage(): Storage | null {
  try {
    return typeof localStorage === "undefined" ? null : localStorage;
  } catch {
    return null;
  }
}
