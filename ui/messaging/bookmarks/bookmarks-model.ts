/** Bookmarks as plain data: the service's records, a channel's set of bookmarked message ids and their changes. */
import { idText, isRecord, parseInteger, textOrNull } from "../../shared/values";

/** A bookmark from "/bookmarks" (snake_case as the service sends it). */
export interface Bookmark {
  bookmark_id: string;
  channel_id: string;
  channel_name: string | null;
  message_id: string;
  message_text: string | null;
  message_deleted: boolean;
  created_at: number | string | null;
}

export function readBookmarks(answer: unknown): Bookmark[] {
  const list = isRecord(answer) && Array.isArray(answer.bookmarks) ? answer.bookmarks : [];
  const out: Bookmark[] = [];
  for (const entry of list) {
    if (!isRecord(entry)) continue;
    const id = idText(entry.bookmark_id);
    const channelId = idText(entry.channel_id);
    const messageId = idText(entry.message_id);
    if (!id || !channelId || !messageId) continue;
    out.push({
      bookmark_id: id,
      channel_id: channelId,
      channel_name: textOrNull(entry.channel_name),
      message_id: messageId,
      message_text: textOrNull(entry.message_text),
      message_deleted: entry.message_deleted === true,
      created_at: typeof entry.created_at === "string" ? entry.created_at : (parseInteger(entry.created_at) ?? null),
    });
  }
  return out;
}

/** The message ids of a "/channels/{id}/bookmarks" answer. */
export function readBookmarkedIds(answer: unknown): Set<string> {
  const list = isRecord(answer) && Array.isArray(answer.messageIds) ? answer.messageIds : [];
  return new Set(list.map(idText).filter((id): id is string => id !== null));
}

/** The set with the id flipped. */
export function flipped(ids: ReadonlySet<string>, messageId: string): Set<string> {
  const next = new Set(ids);
  if (next.has(messageId)) next.delete(messageId);
  else next.add(messageId);
  return next;
}

/** The bookmark of this message in this channel, if the list has one. */
export function findBookmark(bookmarks: readonly Bookmark[], channelId: string, messageId: string): Bookmark | undefined {
  return bookmarks.find((bookmark) => bookmark.channel_id === channelId && bookmark.message_id === messageId);
}
