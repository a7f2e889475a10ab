/**
 * The reaction picker's emoji list: every emoji with its name, keywords and
 * category, read from the bundled emoji data (no network), a name search and
 * the recently used emojis, which come first everywhere.
 */
import { isRecord } from "../../shared/values";

export interface EmojiEntry {
  native: string;
  /** Lower-case name, for example "thumbs up". */
  name: string;
  keywords: readonly string[];
  category: string;
}

export interface EmojiCategory {
  id: string;
  emojis: readonly EmojiEntry[];
}

export interface EmojiCatalog {
  categories: readonly EmojiCategory[];
  byNative: ReadonlyMap<string, EmojiEntry>;
}

/** Shown as "recently used" before the user has reacted with anything. */
export const DEFAULT_RECENT = ["👍", "❤️", "😂", "😮", "😢", "🎉", "🔥", "🚀", "👀"] as const;
export const RECENT_LIMIT = 18;

const strings = (value: unknown): string[] => (Array.isArray(value) ? value.filter((item): item is string => typeof item === "string") : []);

/** Reads the emoji data package's records (categories of emoji ids, emojis by id with their default skin first). */
export function readCatalog(data: unknown): EmojiCatalog {
  const categories: EmojiCategory[] = [];
  const byNative = new Map<string, EmojiEntry>();
  if (!isRecord(data) || !Array.isArray(data.categories) || !isRecord(data.emojis)) return { categories, byNative };
  const emojis = data.emojis;
  for (const category of data.categories) {
    if (!isRecord(category) || typeof category.id !== "string") continue;
    const entries: EmojiEntry[] = [];
    for (const id of strings(category.emojis)) {
      const record = emojis[id];
      if (!isRecord(record) || !Array.isArray(record.skins) || !isRecord(record.skins[0])) continue;
      const native = record.skins[0].native;
      if (typeof native !== "string" || native === "" || byNative.has(native)) continue;
      const entry: EmojiEntry = {
        native,
        name: (typeof record.name === "string" ? record.name : id).toLowerCase(),
        keywords: strings(record.keywords).map((keyword) => keyword.toLowerCase()),
        category: category.id,
      };
      entries.push(entry);
      byNative.set(native, entry);
    }
    if (entries.length > 0) categories.push({ id: category.id, emojis: entries });
  }
  return { categories, byNative };
}

/**
 * How well an emoji matches every word of the query: 0 for no match, higher
 * is better (a name that starts with the query, then a name word, then a
 * keyword, then a part of the name).
 */
export function matchScore(entry: EmojiEntry, query: string): number {
  const words = query.toLowerCase().split(/\s+/).filter(Boolean);
  if (words.length === 0) return 0;
  if (entry.name.startsWith(query.trim().toLowerCase())) return 4;
  const nameWords = entry.name.split(/[\s_-]+/);
  let score = 3;
  for (const word of words) {
    if (nameWords.some((part) => part.startsWith(word))) continue;
    if (entry.keywords.some((keyword) => keyword.startsWith(word))) score = Math.min(score, 2);
    else if (entry.name.includes(word)) score = Math.min(score, 1);
    else return 0;
  }
  return score;
}

/** Emojis whose name or keywords match, recently used first, then by score, then in catalog order. */
export function searchEmojis(catalog: EmojiCatalog, query: string, recent: readonly string[], limit = 96): EmojiEntry[] {
  if (query.trim() === "") return [];
  const found: { entry: EmojiEntry; score: number; order: number }[] = [];
  let order = 0;
  for (const category of catalog.categories) {
    for (const entry of category.emojis) {
      const score = matchScore(entry, query);
      if (score > 0) found.push({ entry, score, order });
      order += 1;
    }
  }
  const recency = (entry: EmojiEntry) => {
    const index = recent.indexOf(entry.native);
    return index === -1 ? Number.MAX_SAFE_INTEGER : index;
  };
  found.sort((a, b) => recency(a.entry) - recency(b.entry) || b.score - a.score || a.order - b.order);
  return found.slice(0, limit).map((item) => item.entry);
}

/** The recent list after using an emoji: it moves to the front, the list keeps its limit. */
export function withRecent(recent: readonly string[], emoji: string, limit = RECENT_LIMIT): string[] {
  return [emoji, ...recent.filter((item) => item !== emoji)].slice(0, limit);
}

/** The recently used emojis to show: the user's own, filled up with the defaults. */
export function recentOrDefault(recent: readonly string[]): string[] {
  const shown = [...recent];
  for (const emoji of DEFAULT_RECENT) if (shown.length < DEFAULT_RECENT.length && !shown.includes(emoji)) shown.push(emoji);
  return shown;
}

/** Reads a stored recent list, ignoring anything that is not a list of short texts. */
export function readRecent(stored: string | null): string[] {
  if (!stored) return [];
  try {
    const value: unknown = JSON.parse(stored);
    return strings(value)
      .filter((emoji) => emoji.length > 0 && emoji.length <= 32)
      .slice(0, RECENT_LIMIT);
  } catch {
    return [];
  }
}
