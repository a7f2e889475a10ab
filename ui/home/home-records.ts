/**
 * The Home view's records: the workspace-wide pins and the user's bookmarks
 * as the service lists them, and the time label of a row. Pure.
 */
import { idText, isRecord } from "../shared/values";

export interface HomeEntry {
  /** The pin's or bookmark's own id. */
  id: string;
  channelId: string;
  channelName: string;
  messageId: string;
  /** `pinned_at` of a pin, `created_at` of a bookmark, as received. */
  markedAt: unknown;
  messageDeleted: boolean;
  messageText: string;
}

function readEntry(raw: unknown, idKey: "pin_id" | "bookmark_id", timeKey: "pinned_at" | "created_at"): HomeEntry | null {
  if (!isRecord(raw)) return null;
  const id = idText(raw[idKey]);
  const channelId = idText(raw.channel_id);
  const messageId = idText(raw.message_id);
  if (!id || !channelId || !messageId) return null;
  return {
    id,
    channelId,
    channelName: typeof raw.channel_name === "string" ? raw.channel_name : "",
    messageId,
    markedAt: raw[timeKey],
    messageDeleted: raw.message_deleted === true || raw.message_deleted === 1,
    messageText: typeof raw.message_text === "string" ? raw.message_text : "",
  };
}

function readList(body: unknown, key: "pins" | "bookmarks", read: (raw: unknown) => HomeEntry | null): HomeEntry[] {
  const list = isRecord(body) && Array.isArray(body[key]) ? body[key] : [];
  return list.map(read).filter((entry): entry is HomeEntry => entry !== null);
}

export function readHomePins(body: unknown): HomeEntry[] {
  return readList(body, "pins", (raw) => readEntry(raw, "pin_id", "pinned_at"));
}

export function readHomeBookmarks(body: unknown): HomeEntry[] {
  return readList(body, "bookmarks", (raw) => readEntry(raw, "bookmark_id", "created_at"));
}

/**
 * "N/A" without a value; a text is read as a whole number; values below 10^10
 * are seconds, others milliseconds; else short month, day, hour and minute in US English.
 */
export function homeTimeLabel(value: unknown): string {
  if (value === undefined || value === null || value === "") return "N/A";
  const number = typeof value === "string" ? Number.parseInt(value, 10) : typeof value === "number" ? value : Number.NaN;
  const ms = Math.abs(number) < 1e10 ? number * 1000 : number;
  const date = new Date(ms);
  if (!Number.isFinite(number) || Number.isNaN(date.getTime())) return "Invalid date";
  return date.toLocaleString("en-US", { month: "short", day: "numeric", hour: "numeric", minute: "2-digit" });
}

/** What a row shows of its message. */
export type EntryBody = { kind: "deleted" } | { kind: "text"; html: string } | { kind: "unavailable" };

export function entryBody(entry: Pick<HomeEntry, "messageDeleted" | "messageText">): EntryBody {
  if (entry.messageDeleted) return { kind: "deleted" };
  return entry.messageText.trim() ? { kind: "text", html: entry.messageText } : { kind: "unavailable" };
}
