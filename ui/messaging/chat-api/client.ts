/**
 * `ChatApiClient`: the one client of the chat API, with one named operation
 * per endpoint. Every call carries the bearer token and goes through the
 * request layer, so a failed status raises `OrbiskApiError` with the service's
 * `error` text or the operation's fallback text.
 */
import { CHAT_API_URL } from "../../service/endpoints";
import { requestEmpty, requestJson, requestOptionalJson } from "../../service/request";
import { buildUrl, type UrlPiece } from "../../service/url";
import type { Channel, WireMessage } from "./wire";

export type Token = string | null | undefined;
type Query = Record<string, string | number | boolean | null | undefined>;

export interface BootstrapAnswer {
  messages?: WireMessage[];
  hasMore?: boolean;
  latestSeq?: number | string | null;
  oldestSeq?: number | string | null;
}

export interface MessagePage {
  messages?: WireMessage[];
  hasMore?: boolean;
  oldestSeq?: number | string | null;
}

export interface PresenceEntry {
  userId: string;
  presence: string;
}

export interface CursorPageOptions {
  limit?: number;
  before?: string | null;
  cursor?: string | null;
}

export class ChatApiClient {
  constructor(readonly baseUrl: string = CHAT_API_URL) {}

  /** Joins path segments to the chat API base; query entries that are null or absent are left out. */
  buildChatUrl(pieces: UrlPiece[], query?: Query): string {
    return query ? buildUrl(this.baseUrl, ...pieces, { query }) : buildUrl(this.baseUrl, ...pieces);
  }

  private json<T>(token: Token, pieces: UrlPiece[], init: { method?: string; body?: unknown; query?: Query; fallbackError?: string } = {}): Promise<T> {
    const { query, ...options } = init;
    return requestJson<T>(this.buildChatUrl(pieces, query), { token, ...options });
  }

  /** For operations the service may answer with 204 or an empty body: undefined then. */
  private optionalJson<T>(token: Token, pieces: UrlPiece[], init: { method?: string; body?: unknown; fallbackError?: string } = {}): Promise<T | undefined> {
    return requestOptionalJson<T>(this.buildChatUrl(pieces), { token, ...init });
  }

  private empty(token: Token, pieces: UrlPiece[], init: { method?: string; body?: unknown; fallbackError?: string } = {}): Promise<void> {
    return requestEmpty(this.buildChatUrl(pieces), { token, ...init });
  }

  // Timelines

  fetchChannelBootstrap(token: Token, channelId: string): Promise<BootstrapAnswer> {
    return this.json(token, ["channels", channelId, "bootstrap"], { fallbackError: "Failed to bootstrap channel" });
  }

  fetchOlderChannelMessages(
    token: Token,
    channelId: string,
    options: { beforeSeq?: number | null; beforeId?: string | null; limit?: number },
  ): Promise<MessagePage> {
    const query: Query = { limit: options.limit ?? 50 };
    if (options.beforeId) query.beforeId = options.beforeId;
    else query.beforeSeq = options.beforeSeq;
    return this.json(token, ["channels", channelId, "messages", "paginated"], {
      query,
      fallbackError: "Failed to load older messages",
    });
  }

  fetchChannelMessagesAfterSeq(token: Token, channelId: string, afterSeq: number, limit = 100): Promise<MessagePage> {
    return this.json(token, ["channels", channelId, "messages", "paginated"], {
      query: { afterSeq, limit },
      fallbackError: "Failed to catch up channel messages",
    });
  }

  // Channels

  listChannels(token: Token): Promise<{ channels?: Channel[] }> {
    return this.json(token, ["channels"]);
  }

  createChannel(token: Token, body: Record<string, unknown>): Promise<{ channel: Channel }> {
    return this.json(token, ["channels"], { method: "POST", body });
  }

  /** The workspace's public channels the user is not in. */
  listJoinableChannels(token: Token): Promise<{ channels?: unknown }> {
    return this.json(token, ["public-channels"], { fallbackError: "Failed to load channels" });
  }

  joinChannel(token: Token, channelId: string): Promise<{ channel: Channel }> {
    return this.json(token, ["channels", channelId, "join"], { method: "POST", fallbackError: "Failed to join channel" });
  }

  inviteChannelMember(token: Token, channelId: string, body: Record<string, unknown>): Promise<unknown> {
    return this.optionalJson(token, ["channels", channelId, "invite"], { method: "POST", body });
  }

  listChannelMembers<T = unknown>(token: Token, channelId: string): Promise<T> {
    return this.json(token, ["channels", channelId, "members"]);
  }

  updateChannel(token: Token, channelId: string, body: Record<string, unknown>): Promise<unknown> {
    return this.optionalJson(token, ["channels", channelId], { method: "PATCH", body });
  }

  deleteChannel(token: Token, channelId: string): Promise<void> {
    return this.empty(token, ["channels", channelId], { method: "DELETE" });
  }

  createDirectMessage(token: Token, body: { orgId: string; otherUserId: string }): Promise<{ channel: Channel }> {
    return this.json(token, ["dms"], { method: "POST", body });
  }

  // Messages

  /**
   * Posts a message. `clientMessageId` names this message for the service: a repeat with the
   * same id (a retry after a lost answer) is answered with the stored message, never posted twice.
   */
  addMessage(
    token: Token,
    channelId: string,
    body: { text: string; attachmentIds?: string[] },
    clientMessageId?: string,
  ): Promise<{ message: WireMessage }> {
    const sent = clientMessageId === undefined ? body : { ...body, clientMessageId };
    return this.json(token, ["channels", channelId, "messages"], { method: "POST", body: sent, fallbackError: "Failed to send message" });
  }

  editMessage(token: Token, channelId: string, messageId: string, text: string): Promise<void> {
    return this.empty(token, ["channels", channelId, "messages", messageId, "edit"], {
      method: "POST",
      body: { text },
      fallbackError: "Failed to edit message",
    });
  }

  deleteMessage(token: Token, channelId: string, messageId: string): Promise<void> {
    return this.empty(token, ["channels", channelId, "messages", messageId], {
      method: "DELETE",
      fallbackError: "Failed to delete message",
    });
  }

  toggleReaction(token: Token, channelId: string, body: { messageId: string; emoji: string; op: "add" | "remove" }): Promise<void> {
    return this.empty(token, ["channels", channelId, "reactions"], { method: "POST", body, fallbackError: "Failed to toggle reaction" });
  }

  fetchMessageReactions<T = unknown>(token: Token, channelId: string, messageId: string): Promise<{ reactions?: T[] }> {
    return this.json(token, ["channels", channelId, "messages", messageId, "reactions"]);
  }

  searchMessages<T = unknown>(token: Token, channelId: string, q: string): Promise<T> {
    return this.json(token, ["channels", channelId, "messages", "search"], { query: { q } });
  }

  // Threads

  fetchThreads<T = unknown>(token: Token, channelId: string, parentMessageId: string): Promise<{ threads?: T[] }> {
    return this.json(token, ["channels", channelId, "messages", parentMessageId, "threads"], { fallbackError: "Failed to fetch threads" });
  }

  addThreadReply<T = unknown>(token: Token, channelId: string, body: { parentMessageId: string; text: string; attachmentIds?: string[] }): Promise<T> {
    return this.json(token, ["channels", channelId, "threads"], { method: "POST", body, fallbackError: "Failed to send thread reply" });
  }

  editThreadReply(token: Token, channelId: string, threadId: string, text: string): Promise<void> {
    return this.empty(token, ["channels", channelId, "threads", threadId, "edit"], {
      method: "POST",
      body: { text },
      fallbackError: "Failed to edit thread reply",
    });
  }

  deleteThreadReply(token: Token, channelId: string, threadId: string): Promise<void> {
    return this.empty(token, ["channels", channelId, "threads", threadId], { method: "DELETE", fallbackError: "Failed to delete thread reply" });
  }

  // Pins and bookmarks

  fetchChannelPins<T = unknown>(token: Token, channelId: string): Promise<T> {
    return this.json(token, ["channels", channelId, "pins"], { fallbackError: "Failed to fetch pins" });
  }

  fetchAllPins<T = unknown>(token: Token): Promise<T> {
    return this.json(token, ["pins"]);
  }

  pinMessage(token: Token, channelId: string, messageId: string): Promise<void> {
    return this.empty(token, ["channels", channelId, "pins"], { method: "POST", body: { messageId }, fallbackError: "Failed to pin message" });
  }

  unpinMessage(token: Token, channelId: string, messageId: string): Promise<void> {
    return this.empty(token, ["channels", channelId, "pins", messageId], { method: "DELETE", fallbackError: "Failed to unpin message" });
  }

  fetchChannelBookmarks<T = unknown>(token: Token, channelId: string): Promise<T> {
    return this.json(token, ["channels", channelId, "bookmarks"], { fallbackError: "Failed to load bookmarks" });
  }

  fetchAllBookmarks<T = unknown>(token: Token): Promise<T> {
    return this.json(token, ["bookmarks"], { fallbackError: "Failed to load bookmarks" });
  }

  addBookmark<T = unknown>(token: Token, body: { channelId: string; messageId: string }): Promise<T> {
    return this.json(token, ["bookmarks"], { method: "POST", body, fallbackError: "Failed to add bookmark" });
  }

  deleteBookmark(token: Token, bookmarkId: string): Promise<void> {
    return this.empty(token, ["bookmarks", bookmarkId], { method: "DELETE", fallbackError: "Failed to remove bookmark" });
  }

  // Presence and polls

  queryPresence(token: Token, userIds: string[]): Promise<{ users?: PresenceEntry[] }> {
    return this.json(token, ["presence", "query"], { method: "POST", body: { userIds }, fallbackError: "Failed to load presence" });
  }

  createPoll<T = unknown>(token: Token, channelId: string, body: { question: string; options: string[] }): Promise<T> {
    return this.json(token, ["channels", channelId, "polls"], { method: "POST", body, fallbackError: "Failed to create poll" });
  }

  votePoll<T = unknown>(token: Token, body: { messageId: string; actionId: string; value: string }): Promise<T> {
    return this.json(token, ["polls", "vote"], { method: "POST", body, fallbackError: "Failed to vote in poll" });
  }

  // Calls

  createCall<T = unknown>(token: Token, channelId: string, kind: "audio" | "video"): Promise<T> {
    return this.json(token, ["channels", channelId, "calls"], { method: "POST", body: { kind }, fallbackError: "Failed to start call" });
  }

  getActiveChannelCall<T = unknown>(token: Token, channelId: string): Promise<T> {
    return this.json(token, ["channels", channelId, "calls", "active"], { fallbackError: "Failed to load active call" });
  }

  getCall<T = unknown>(token: Token, callId: string): Promise<T> {
    return this.json(token, ["calls", callId], { fallbackError: "Failed to load call" });
  }

  joinCall<T = unknown>(token: Token, callId: string): Promise<T> {
    return this.json(token, ["calls", callId, "join"], { method: "POST", fallbackError: "Failed to join call" });
  }

  declineCall(token: Token, callId: string): Promise<void> {
    return this.empty(token, ["calls", callId, "decline"], { method: "POST", fallbackError: "Failed to decline call" });
  }

  leaveCall<T = unknown>(token: Token, callId: string): Promise<T> {
    return this.json(token, ["calls", callId, "leave"], { method: "POST", fallbackError: "Failed to leave call" });
  }

  endCall<T = unknown>(token: Token, callId: string): Promise<T> {
    return this.json(token, ["calls", callId, "end"], { method: "POST", fallbackError: "Failed to end call" });
  }

  // Workspace-wide lists

  fetchThreadsList<T = unknown>(token: Token, options: CursorPageOptions = {}): Promise<T> {
    return this.json(token, ["threads"], { query: cursorQuery(options) });
  }

  fetchMentions<T = unknown>(token: Token, options: CursorPageOptions = {}): Promise<T> {
    return this.json(token, ["mentions"], { query: cursorQuery(options) });
  }

  fetchActivity<T = unknown>(token: Token, options: CursorPageOptions = {}): Promise<T> {
    return this.json(token, ["activity"], { query: cursorQuery(options) });
  }

  markActivityRead(token: Token, ids: string[]): Promise<void> {
    return this.empty(token, ["activity", "read"], { method: "POST", body: { ids } });
  }

  fetchActivityKeywords<T = unknown>(token: Token): Promise<T> {
    return this.json(token, ["activity", "keywords"]);
  }

  addActivityKeyword<T = unknown>(token: Token, keyword: string): Promise<T> {
    return this.json(token, ["activity", "keywords"], { method: "POST", body: { keyword } });
  }

  deleteActivityKeyword(token: Token, keywordId: string): Promise<void> {
    return this.empty(token, ["activity", "keywords", keywordId], { method: "DELETE" });
  }
}

function cursorQuery(options: CursorPageOptions): Query {
  return { limit: options.limit, before: options.before ?? options.cursor ?? undefined };
}

/** The process's client on the chat API endpoint setting. */
export const chatApiClient = new ChatApiClient();
