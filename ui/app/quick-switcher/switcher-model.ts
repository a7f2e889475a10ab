/**
 * The quick switcher's entries and their ranking: channels, conversations and
 * members without a conversation, matched fuzzily against the typed text,
 * unread ones first, then the best match, then sidebar order.
 */

export interface SwitcherEntry {
  /** A channel id, or a member id for someone without a conversation. */
  id: string;
  kind: "channel" | "conversation" | "member";
  label: string;
  /** Other texts that match too (e.g. an e-mail). */
  aliases?: readonly string[];
  unread: number;
  isPrivate?: boolean;
}

/**
 * How well `query` matches `target` as a subsequence, case-insensitive:
 * null when it does not; higher is better. Matches at the start, at word
 * starts and in runs score more; gaps and length cost a little.
 */
export function fuzzyScore(query: string, target: string): number | null {
  const q = query.trim().toLowerCase();
  if (q === "") return 0;
  const t = target.toLowerCase();
  let score = 0;
  let from = 0;
  let previous = -2;
  for (const ch of q) {
    if (ch === " ") continue;
    const at = t.indexOf(ch, from);
    if (at === -1) return null;
    const wordStart = at === 0 || /[\s\-_.#@]/.test(t[at - 1] ?? "");
    score += 1;
    if (at === previous + 1) score += 3;
    if (wordStart) score += 4;
    if (at === 0) score += 6;
    score -= Math.min(at - from, 5) * 0.1;
    previous = at;
    from = at + 1;
  }
  if (t.startsWith(q)) score += 10;
  return score - t.length * 0.01;
}

function entryScore(query: string, entry: SwitcherEntry): number | null {
  let best: number | null = null;
  for (const candidate of [entry.label, ...(entry.aliases ?? [])]) {
    const score = fuzzyScore(query, candidate);
    if (score !== null && (best === null || score > best)) best = score;
  }
  return best;
}

/** The entries that match `query`, unread first, then by score, then in their given order. */
export function rankEntries(query: string, entries: readonly SwitcherEntry[], limit = 50): SwitcherEntry[] {
  return entries
    .map((entry, index) => ({ entry, index, score: entryScore(query, entry) }))
    .filter((item): item is { entry: SwitcherEntry; index: number; score: number } => item.score !== null)
    .sort((a, b) => {
      const unread = Number(b.entry.unread > 0) - Number(a.entry.unread > 0);
      if (unread !== 0) return unread;
      if (b.score !== a.score) return b.score - a.score;
      return a.index - b.index;
    })
    .slice(0, limit)
    .map((item) => item.entry);
}

/** Ctrl+K, or Cmd+K on macOS. */
export function isSwitcherShortcut(event: Pick<KeyboardEvent, "key" | "ctrlKey" | "metaKey" | "altKey" | "shiftKey">, isMac: boolean): boolean {
  if (event.key.toLowerCase() !== "k" || event.altKey || event.shiftKey) return false;
  return isMac ? event.metaKey && !event.ctrlKey : event.ctrlKey && !event.metaKey;
}
