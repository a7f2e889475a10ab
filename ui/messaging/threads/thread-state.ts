/**
 * The replies of one open thread and every change that can happen to them,
 * as pure functions: a page arriving, an optimistic reply, its answer, its
 * echo over the socket (in either order), failure and retry, edits, deletions,
 * transcoded attachments, and the parent going away. Views and the loader
 * only call these.
 */
import { idText, isRecord, parseInteger } from "../../shared/values";
import { arrayOrJson, normaliseAttachment } from "../store/normalize";
import type { Attachment, Reaction } from "../store/types";
import type { TranscodeFields } from "../../shared/wire";

export interface ReplyAuthor {
  fullName: string | null;
  firstName: string | null;
  lastName: string | null;
}

export interface ThreadReply {
  id: string;
  parentMessageId: string;
  text: string;
  userId: string;
  timestamp: number;
  edited: boolean;
  deleted: boolean;
  attachments: Attachment[];
  reactions: Reaction[];
  author: ReplyAuthor | null;
  _optimistic?: boolean;
  _failed?: boolean;
  _error?: string;
  _attachmentIds?: string[];
}

export const TEMP_REPLY_PREFIX = "temp-thread-";
/** A socket echo replaces an optimistic reply of the same author and text sent this close to it. */
export const REPLY_MATCH_WINDOW_MS = 30_000;

export interface ThreadState {
  channelId: string;
  parentMessageId: string;
  replies: ThreadReply[];
  /** Older replies exist on the service. */
  hasMore: boolean;
  /** Replies on the service when last counted (a page's `total`), never below what is listed. */
  total: number;
  loading: boolean;
  loadingOlder: boolean;
  error: string | null;
  /** The parent message was deleted: nothing more can be read or sent here. */
  parentDeleted: boolean;
}

export function emptyThread(channelId: string, parentMessageId: string): ThreadState {
  return {
    channelId,
    parentMessageId,
    replies: [],
    hasMore: false,
    total: 0,
    loading: false,
    loadingOlder: false,
    error: null,
    parentDeleted: false,
  };
}

const text = (value: unknown): string => (typeof value === "string" ? value : "");
const textOrNull = (value: unknown): string | null => (typeof value === "string" && value !== "" ? value : null);

function readReactions(value: unknown, currentUserId: string | null): Reaction[] {
  const reactions: Reaction[] = [];
  for (const entry of arrayOrJson(value) ?? []) {
    if (!isRecord(entry) || typeof entry.emoji !== "string") continue;
    const userIds = (arrayOrJson(entry.userIds ?? entry.user_ids) ?? []).map(idText).filter((id): id is string => id !== null);
    reactions.push({
      emoji: entry.emoji,
      count: parseInteger(entry.count) ?? userIds.length,
      userIds,
      hasCurrentUser: currentUserId !== null && userIds.includes(currentUserId),
    });
  }
  return reactions;
}

/** The client record of a wire reply; null without an id or a parent. */
export function normaliseReply(wire: unknown, currentUserId: string | null, cdnBaseUrl?: string): ThreadReply | null {
  if (!isRecord(wire)) return null;
  const id = idText(wire.id);
  const parentMessageId = idText(wire.parent_message_id ?? wire.parentMessageId);
  if (!id || !parentMessageId) return null;
  const author = isRecord(wire.author)
    ? { fullName: textOrNull(wire.author.fullName), firstName: textOrNull(wire.author.firstName), lastName: textOrNull(wire.author.lastName) }
    : null;
  return {
    id,
    parentMessageId,
    text: text(wire.text),
    userId: idText(wire.user_id ?? wire.userId) ?? "",
    timestamp: parseInteger(wire.timestamp) ?? 0,
    edited: wire.edited === true,
    deleted: wire.deleted === true,
    attachments: (arrayOrJson(wire.attachments) ?? []).filter(isRecord).map((entry) => normaliseAttachment(entry, cdnBaseUrl)),
    reactions: readReactions(wire.reactions, currentUserId),
    author,
  };
}

function withoutClientFlags(reply: ThreadReply): ThreadReply {
  const { _optimistic: _o, _failed: _f, _error: _e, _attachmentIds: _a, ...rest } = reply;
  return rest;
}

function byTime(a: ThreadReply, b: ThreadReply): number {
  return a.timestamp - b.timestamp;
}

/** A fetched page: the newest page replaces what is listed but keeps unsent replies; `older` goes in front. */
export function pageLoaded(
  state: ThreadState,
  page: { replies: ThreadReply[]; hasMore: boolean; total: number | undefined },
  older: boolean,
): ThreadState {
  if (older) {
    const held = new Set(state.replies.map((reply) => reply.id));
    const before = page.replies.filter((reply) => !held.has(reply.id));
    const replies = [...before, ...state.replies];
    return { ...state, replies, hasMore: page.hasMore, loadingOlder: false, total: Math.max(page.total ?? 0, state.total, replies.length) };
  }
  const fetched = new Set(page.replies.map((reply) => reply.id));
  // Replies still on their way (or failed) stay; so do ones that arrived by socket after the page was cut.
  const newestFetched = page.replies.at(-1)?.timestamp ?? -Infinity;
  // Older replies paged in before stay when the new page reaches back to them.
  const oldestFetched = page.replies[0];
  const joins = oldestFetched !== undefined && state.replies.some((reply) => reply.id === oldestFetched.id);
  const kept = state.replies.filter(
    (reply) =>
      !fetched.has(reply.id) &&
      (reply._optimistic || reply._failed || reply.timestamp > newestFetched || (joins && reply.timestamp < oldestFetched.timestamp)),
  );
  const replies = [...page.replies, ...kept].sort(byTime);
  return {
    ...state,
    replies,
    hasMore: joins ? state.hasMore : page.hasMore,
    loading: false,
    error: null,
    total: Math.max(page.total ?? 0, replies.filter((reply) => !reply._optimistic && !reply._failed).length),
  };
}

export function loadFailed(state: ThreadState, error: string): ThreadState {
  return { ...state, loading: false, loadingOlder: false, error };
}

export function optimisticAdded(state: ThreadState, reply: ThreadReply): ThreadState {
  return { ...state, replies: [...state.replies, reply] };
}

/** The "thread-added" rule: same id → replaced; else the first matching optimistic reply → replaced; else appended. */
export function replyReceived(state: ThreadState, received: ThreadReply): ThreadState {
  if (received.parentMessageId !== state.parentMessageId) return state;
  const index = state.replies.findIndex((reply) => reply.id === received.id);
  if (index >= 0) {
    const replies = [...state.replies];
    replies[index] = withoutClientFlags(received);
    return { ...state, replies };
  }
  const match = state.replies.findIndex(
    (reply) =>
      reply._optimistic === true &&
      reply.userId === received.userId &&
      reply.text === received.text &&
      Math.abs(reply.timestamp - received.timestamp) <= REPLY_MATCH_WINDOW_MS,
  );
  const pending = state.replies[match];
  if (pending) {
    const replies = [...state.replies];
    const merged: ThreadReply = { ...received, attachments: received.attachments.length > 0 ? received.attachments : pending.attachments };
    if (pending._attachmentIds) merged._attachmentIds = pending._attachmentIds;
    replies[match] = merged;
    return { ...state, replies, total: state.total + 1 };
  }
  return { ...state, replies: [...state.replies, received], total: state.total + 1 };
}

/** The service's answer to a send: the echo may already have replaced the temp reply. */
export function replyConfirmed(state: ThreadState, tempId: string, answer: { id: string; timestamp: number }): ThreadState {
  const index = state.replies.findIndex((reply) => reply.id === tempId);
  const held = state.replies[index];
  if (!held) return state;
  if (state.replies.some((reply) => reply.id === answer.id)) {
    return { ...state, replies: state.replies.filter((reply) => reply.id !== tempId) };
  }
  const replies = [...state.replies];
  replies[index] = { ...withoutClientFlags(held), id: answer.id, timestamp: answer.timestamp };
  return { ...state, replies, total: state.total + 1 };
}

export function replyFailed(state: ThreadState, id: string, error: string): ThreadState {
  return mapReply(state, id, (reply) => ({ ...reply, _optimistic: false, _failed: true, _error: error }));
}

/** Retry: the failed reply is sending again under the same id. */
export function replySending(state: ThreadState, id: string): ThreadState {
  return mapReply(state, id, (reply) => {
    const { _failed: _f, _error: _e, ...rest } = reply;
    return { ...rest, _optimistic: true };
  });
}

export function replyEdited(state: ThreadState, received: ThreadReply): ThreadState {
  return mapReply(state, received.id, () => withoutClientFlags(received));
}

export function replyDeleted(state: ThreadState, id: string): ThreadState {
  if (!state.replies.some((reply) => reply.id === id)) return state;
  return { ...state, replies: state.replies.filter((reply) => reply.id !== id), total: Math.max(0, state.total - 1) };
}

/** The parent message was deleted: its replies went with it and nothing more can be sent. */
export function parentDeleted(state: ThreadState): ThreadState {
  return { ...state, replies: [], total: 0, hasMore: false, loading: false, loadingOlder: false, parentDeleted: true };
}

export interface TranscodeUpdate {
  attachmentId: string;
  fields: TranscodeFields;
  threadReplyIds: string[];
  parentMessageIds: string[];
}

/** Merges transcode fields into the attachment of the listed replies (or of every reply when none is listed). */
export function transcodeUpdated(state: ThreadState, update: TranscodeUpdate): ThreadState {
  if (update.parentMessageIds.length > 0 && !update.parentMessageIds.includes(state.parentMessageId)) return state;
  let changed = false;
  const replies = state.replies.map((reply) => {
    if (update.threadReplyIds.length > 0 && !update.threadReplyIds.includes(reply.id)) return reply;
    if (!reply.attachments.some((attachment) => attachment.id === update.attachmentId)) return reply;
    changed = true;
    return {
      ...reply,
      attachments: reply.attachments.map((attachment) =>
        attachment.id === update.attachmentId
          ? {
              ...attachment,
              transcodedUrl: update.fields.transcodedUrl !== undefined ? update.fields.transcodedUrl : attachment.transcodedUrl,
              transcodedContentType:
                update.fields.transcodedContentType !== undefined ? update.fields.transcodedContentType : attachment.transcodedContentType,
              transcodeStatus: update.fields.transcodeStatus !== undefined ? update.fields.transcodeStatus : attachment.transcodeStatus,
              transcodeError: update.fields.transcodeError !== undefined ? update.fields.transcodeError : attachment.transcodeError,
            }
          : attachment,
      ),
    };
  });
  return changed ? { ...state, replies } : state;
}

function mapReply(state: ThreadState, id: string, change: (reply: ThreadReply) => ThreadReply): ThreadState {
  const index = state.replies.findIndex((reply) => reply.id === id);
  const held = state.replies[index];
  if (!held) return state;
  const replies = [...state.replies];
  replies[index] = change(held);
  return { ...state, replies };
}

/** The count line under the parent: "1 reply", "{n} replies". */
export function replyCountLabel(count: number): string {
  return `${count} ${count === 1 ? "reply" : "replies"}`;
}

/** The cache key of a thread. */
export function threadKey(channelId: string, parentMessageId: string): string {
  return `${channelId}:${parentMessageId}`;
}

/** The draft key of a thread's reply composer (kept apart from the channel's own draft). */
export function threadDraftKey(channelId: string, parentMessageId: string): string {
  return `thread:${channelId}:${parentMessageId}`;
}
