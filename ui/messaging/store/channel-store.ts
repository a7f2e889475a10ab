/**
 * `ChannelStore`: the open channel's timeline plus a per-channel cache of every
 * timeline opened since sign-in, kept in step with the chat service by
 * bootstrap, paging, catch-up by sequence number and live socket events.
 *
 * The cache entry of the open channel always shares the visible maps, so
 * switching back to a channel shows it at once. Late answers are dropped by
 * request number (bootstrap) or by checking which channel is open when the
 * answer arrives; every load also remembers the session generation it started
 * in, which `resetAll` (sign-out) raises, so nothing loaded for the previous
 * user lands in the next user's store (request numbers start again at 0).
 */
import { createStore, type StoreApi } from "zustand/vanilla";
import { errorMessage } from "../../shared/error-message";
import { parseInteger } from "../../shared/values";
import type { TimelineEvent, TimelineEventSink } from "../../shared/wire";
import { CDN_BASE_URL } from "../../service/endpoints";
import { getErrorStatus } from "../../service/errors";
import type { ChatApiClient, Token } from "../chat-api/client";
import { arrayOrJson, normaliseMessage, normalisePage, withCurrentUser } from "./normalize";
import { highestSeq, sortedIds } from "./order";
import { ReactionLedger } from "./reaction-ledger";
import * as Sync from "./sync-marks";
import * as T from "./timeline";
import { TEMP_ID_PREFIX, type Message, type Reaction } from "./types";

/** Catch-up asks for this many messages at a time, and stops after this many pages. */
const CATCH_UP_PAGE = 100;
const CATCH_UP_MAX_PAGES = 50;

export interface ChannelCacheEntry {
  messages: ReadonlyMap<string, Message>;
  messageOrder: readonly string[];
  hasMoreMessages: boolean;
}

export interface ChannelStoreState {
  channelId: string | null;
  messages: ReadonlyMap<string, Message>;
  messageOrder: readonly string[];
  loading: boolean;
  loadingOlder: boolean;
  error: string | null;
  errorStatus: number | null;
  currentUserId: string | null;
  hasMoreMessages: boolean;
  channelCache: ReadonlyMap<string, ChannelCacheEntry>;
  bootstrapRequestIds: ReadonlyMap<string, number>;
  requestCounter: number;
  /** Per channel, how far its timeline is known without a gap (see sync-marks). */
  syncMarks: Sync.SyncMarks;
}

export interface ChannelStoreActions {
  bootstrap(channelId: string, token: Token, currentUserId: string): Promise<void>;
  loadOlderMessages(channelId: string, token: Token, beforeSeq: number | null): Promise<boolean>;
  catchUpMessages(channelId: string, token: Token, afterSeq: number): Promise<number>;
  /** Catches the channel up from its synced sequence number (after every reconnect); answers the highest seen. */
  resync(channelId: string, token: Token): Promise<number>;
  addMessage(message: Message): void;
  updateMessage(id: string, patch: Partial<Message>): void;
  deleteMessage(id: string): void;
  setReactions(id: string, reactions: readonly Omit<Reaction, "hasCurrentUser">[]): void;
  incrementThreadCount(parentId: string, userId: string): void;
  clear(): void;
  resetAll(): void;
  confirmOptimisticMessage(tempId: string, confirmed: Message): void;
  markMessageAsFailed(id: string, error: string): void;
  upsertMessageReplacingOptimisticMatch(confirmed: Message, match: T.OptimisticMatch): void;
  /** Applies a live socket event (see the dispatcher). */
  applyTimelineEvent(event: TimelineEvent): void;
}

export type ChannelStoreValue = ChannelStoreState & ChannelStoreActions;
export type ChannelStore = StoreApi<ChannelStoreValue>;

export const initialChannelStoreState = (): ChannelStoreState => ({
  channelId: null,
  messages: new Map(),
  messageOrder: [],
  loading: false,
  loadingOlder: false,
  error: null,
  errorStatus: null,
  currentUserId: null,
  hasMoreMessages: true,
  channelCache: new Map(),
  bootstrapRequestIds: new Map(),
  requestCounter: 0,
  syncMarks: new Map(),
});

export interface ChannelStoreOptions {
  api: Pick<ChatApiClient, "fetchChannelBootstrap" | "fetchOlderChannelMessages" | "fetchChannelMessagesAfterSeq">;
  cdnBaseUrl?: string;
  /** The signed-in user's reaction changes in flight, kept on top of the service's events. */
  reactionLedger?: ReactionLedger;
}

const short = (id: string, length: number) => id.slice(0, length);

function withEntry(
  cache: ReadonlyMap<string, ChannelCacheEntry>,
  channelId: string,
  entry: ChannelCacheEntry,
): Map<string, ChannelCacheEntry> {
  const next = new Map(cache);
  next.set(channelId, entry);
  return next;
}

export function createChannelStore({ api, cdnBaseUrl = CDN_BASE_URL, reactionLedger = new ReactionLedger() }: ChannelStoreOptions): ChannelStore {
  return createStore<ChannelStoreValue>()((set, get) => {
    /** Raised by `resetAll`; a load started in an older generation drops its answer. */
    let generation = 0;
    /** Writes a changed open timeline and its cache entry; publishes nothing when it did not change. */
    const commitOpen = (next: T.Timeline | null, warning?: string) => {
      const state = get();
      if (state.channelId === null) return;
      if (next === null) {
        if (warning) console.warn(warning);
        return;
      }
      if (next.messages === state.messages) return;
      set({
        messages: next.messages,
        messageOrder: next.messageOrder,
        channelCache: withEntry(state.channelCache, state.channelId, {
          messages: next.messages,
          messageOrder: next.messageOrder,
          hasMoreMessages: state.hasMoreMessages,
        }),
      });
    };
    const openTimeline = (): T.Timeline => {
      const { messages, messageOrder } = get();
      return { messages, messageOrder };
    };
    const editOpen = (change: (timeline: T.Timeline, currentUserId: string | null) => T.Timeline | null, warning?: string) => {
      const state = get();
      if (state.channelId === null) return;
      commitOpen(change(openTimeline(), state.currentUserId), warning);
    };
    const isLatestRequest = (channelId: string, requestId: number) => get().bootstrapRequestIds.get(channelId) === requestId;
    /** Per channel, the number of the latest catch-up: only that one may make the channel live. */
    const catchUpRuns = new Map<string, number>();
    const mark = (change: (marks: Sync.SyncMarks) => Sync.SyncMarks) => {
      const marks = get().syncMarks;
      const next = change(marks);
      if (next !== marks) set({ syncMarks: next });
    };
    /** A check that stays true while no reset happened since it was made. */
    const sameSession = () => {
      const started = generation;
      return () => generation === started;
    };

    const actions: ChannelStoreActions = {
      async bootstrap(channelId, token, currentUserId) {
        const current = sameSession();
        const before = get();
        const requestId = before.requestCounter + 1;
        const isLatest = () => current() && isLatestRequest(channelId, requestId);
        const bootstrapRequestIds = new Map(before.bootstrapRequestIds);
        bootstrapRequestIds.set(channelId, requestId);
        // Only the open channel gets live events; the one left behind stops being live.
        set({ requestCounter: requestId, bootstrapRequestIds, syncMarks: Sync.freezeAll(before.syncMarks) });

        const cached = before.channelCache.get(channelId);
        const common = { channelId, currentUserId, loadingOlder: false, error: null, errorStatus: null };
        if (cached) {
          set({ ...common, messages: cached.messages, messageOrder: cached.messageOrder, loading: false, hasMoreMessages: cached.hasMoreMessages });
          if ((get().syncMarks.get(channelId)?.seq ?? 0) > 0) {
            await actions.resync(channelId, token);
            return;
          }
        } else {
          set({ ...common, messages: new Map(), messageOrder: [], loading: true, hasMoreMessages: true });
        }

        try {
          const answer = await api.fetchChannelBootstrap(token, channelId);
          const page = normalisePage(answer.messages, get().currentUserId, cdnBaseUrl);
          const messageOrder = sortedIds(page);
          const hasMore = answer.hasMore === true;
          const latestSeq = parseInteger(answer.latestSeq) ?? highestSeq(page.values());
          if (!isLatest()) return;
          const state = get();
          // Messages that arrived (socket events, sends) while the page travelled are newer than it: keep them.
          const arrived = state.channelId === channelId ? arrivedAfter(state.messages, page, latestSeq) : null;
          const shown = arrived ? T.mergePage({ messages: page, messageOrder }, arrived) : { messages: page, messageOrder };
          const entry: ChannelCacheEntry = { ...shown, hasMoreMessages: hasMore };
          const channelCache = withEntry(state.channelCache, channelId, entry);
          const syncMarks = Sync.fromSnapshot(state.syncMarks, channelId, latestSeq);
          if (state.channelId === channelId) {
            set({ channelCache, syncMarks, ...shown, loading: false, loadingOlder: false, error: null, errorStatus: null, hasMoreMessages: hasMore });
          } else {
            set({ channelCache, syncMarks });
          }
          // What was posted while the page travelled; also makes the channel live.
          if (latestSeq > 0 && isLatest()) await actions.resync(channelId, token);
        } catch (error) {
          console.error("[ChannelStore] Bootstrap error:", error);
          const state = get();
          if (!isLatest() || state.channelId !== channelId) return;
          const patch: Partial<ChannelStoreState> = { loading: false, loadingOlder: false, errorStatus: getErrorStatus(error) };
          if (!cached) patch.error = errorMessage(error, "Unknown error");
          set(patch);
        }
      },

      async loadOlderMessages(channelId, token, beforeSeq) {
        const start = get();
        if (start.channelId !== channelId || start.loadingOlder || !start.hasMoreMessages) return false;
        const current = sameSession();
        set({ loadingOlder: true });
        try {
          const answer = await api.fetchOlderChannelMessages(token, channelId, { beforeSeq, limit: 50 });
          if (!current()) return false;
          const page = normalisePage(answer.messages, get().currentUserId, cdnBaseUrl);
          const hasMore = answer.hasMore === true;
          const state = get();
          const isOpen = state.channelId === channelId;
          const base = isOpen ? openTimeline() : state.channelCache.get(channelId);
          if (base) {
            const merged = T.mergePage(base, page);
            const channelCache = withEntry(state.channelCache, channelId, { ...merged, hasMoreMessages: hasMore });
            if (isOpen) set({ channelCache, messages: merged.messages, messageOrder: merged.messageOrder, hasMoreMessages: hasMore, loadingOlder: false });
            else set({ channelCache });
          } else if (isOpen) {
            set({ loadingOlder: false });
          }
          return page.size > 0;
        } catch (error) {
          console.error("[ChannelStore] Load older messages error:", error);
          if (current() && get().channelId === channelId) set({ loadingOlder: false });
          return false;
        }
      },

      async catchUpMessages(channelId, token, afterSeq) {
        if (!get().currentUserId || !(afterSeq >= 0)) return 0;
        const current = sameSession();
        const run = (catchUpRuns.get(channelId) ?? 0) + 1;
        catchUpRuns.set(channelId, run);
        // Until this catch-up has read everything, live events may be newer than a gap it is filling.
        mark((marks) => Sync.freeze(marks, channelId));
        let after = afterSeq;
        let highest = 0;
        let complete = false;
        try {
          // Page after page while the service says more follow: a long disconnect must not lose messages.
          for (let pages = 0; pages < CATCH_UP_MAX_PAGES; pages += 1) {
            const answer = await api.fetchChannelMessagesAfterSeq(token, channelId, after, CATCH_UP_PAGE);
            if (!current()) return 0;
            const page = normalisePage(answer.messages, get().currentUserId, cdnBaseUrl);
            if (page.size === 0) {
              complete = true;
              break;
            }
            const state = get();
            const isOpen = state.channelId === channelId;
            const cached = state.channelCache.get(channelId);
            const base = isOpen ? openTimeline() : cached;
            if (base) {
              const merged = T.mergePage(base, page);
              const hasMoreMessages = isOpen ? state.hasMoreMessages : (cached?.hasMoreMessages ?? true);
              const channelCache = withEntry(state.channelCache, channelId, { ...merged, hasMoreMessages });
              if (isOpen) set({ channelCache, messages: merged.messages, messageOrder: merged.messageOrder });
              else set({ channelCache });
            }
            const top = highestSeq(page.values());
            mark((marks) => Sync.afterPage(marks, channelId, after, top));
            highest = Math.max(after, top);
            if (top <= after) break;
            if (answer.hasMore !== true) {
              complete = true;
              break;
            }
            after = top;
          }
          if (complete && catchUpRuns.get(channelId) === run && get().channelId === channelId) {
            mark((marks) => Sync.goLive(marks, channelId));
          }
          return highest;
        } catch (error) {
          console.warn("[ChannelStore] Catch-up messages error:", error);
          return highest;
        }
      },

      async resync(channelId, token) {
        const held = get().syncMarks.get(channelId);
        if (!held) return 0;
        return actions.catchUpMessages(channelId, token, held.seq);
      },

      addMessage(message) {
        editOpen((timeline, userId) => T.addMessage(timeline, withReactionsFor(message, userId)));
      },

      updateMessage(id, patch) {
        editOpen(
          (timeline, userId) => T.updateMessage(timeline, id, patch, userId),
          `[ChannelStore] Cannot update non-existent message: ${short(id, 8)}`,
        );
      },

      deleteMessage(id) {
        editOpen((timeline) => T.deleteMessage(timeline, id));
      },

      setReactions(id, reactions) {
        editOpen(
          (timeline, userId) => T.setReactions(timeline, id, reactions, userId),
          `[ChannelStore] Cannot set reactions for non-existent message: ${short(id, 8)}`,
        );
      },

      incrementThreadCount(parentId, userId) {
        editOpen(
          (timeline) => T.incrementThreadCount(timeline, parentId, userId),
          `[ChannelStore] Cannot increment thread count for non-existent message: ${short(parentId, 8)}`,
        );
      },

      markMessageAsFailed(id, error) {
        editOpen(
          (timeline) => T.markMessageAsFailed(timeline, id, error),
          `[ChannelStore] Cannot mark non-existent message as failed: ${short(id, 15)}`,
        );
      },

      confirmOptimisticMessage(tempId, confirmed) {
        editOpen((timeline, userId) => T.confirmOptimisticMessage(timeline, tempId, withReactionsFor(confirmed, userId)));
      },

      upsertMessageReplacingOptimisticMatch(confirmed, match) {
        editOpen((timeline, userId) =>
          T.upsertMessageReplacingOptimisticMatch(timeline, withReactionsFor(confirmed, userId), match),
        );
      },

      clear() {
        set({
          syncMarks: Sync.freezeAll(get().syncMarks),
          channelId: null,
          messages: new Map(),
          messageOrder: [],
          loading: false,
          loadingOlder: false,
          error: null,
          errorStatus: null,
          hasMoreMessages: true,
        });
      },

      resetAll() {
        generation += 1;
        reactionLedger.clear();
        catchUpRuns.clear();
        set(initialChannelStoreState());
      },

      applyTimelineEvent(event) {
        const state = get();
        if (state.channelId === null) return;
        if (event.type !== "message_updated" && event.channelId !== state.channelId) return;
        switch (event.type) {
          case "message": {
            const message = normaliseMessage(event.message, state.currentUserId, cdnBaseUrl);
            if (!message) return;
            if (message.messageSeq !== undefined) mark((marks) => Sync.afterLiveEvent(marks, event.channelId, message.messageSeq as number));
            if (state.messages.has(message.id)) return;
            actions.upsertMessageReplacingOptimisticMatch(message, {
              userId: message.userId,
              text: message.text,
              serverTimestamp: message.timestamp,
            });
            return;
          }
          case "message-edited":
            actions.updateMessage(event.messageId, { text: event.text, edited: true });
            return;
          case "message_updated": {
            const patch: Partial<Message> = {};
            if (event.blocks !== undefined) patch.blocks = arrayOrJson(event.blocks);
            if (event.pollData !== undefined) patch.pollData = copyPollData(event.pollData);
            actions.updateMessage(event.messageId, patch);
            return;
          }
          case "message-deleted":
            actions.deleteMessage(event.messageId);
            return;
          case "thread-added":
            actions.incrementThreadCount(event.parentMessageId, event.userId);
            return;
          case "reaction-toggled":
            actions.setReactions(
              event.messageId,
              reactionLedger.onEvent(event.messageId, withCurrentUser(event.reactions, state.currentUserId), state.currentUserId),
            );
            return;
          case "attachment-transcode-updated":
            editOpen((timeline) => T.applyTranscode(timeline, event.attachmentId, event.fields, event.messageIds));
            return;
        }
      },
    };

    return { ...initialChannelStoreState(), ...actions };
  });
}

/** Held messages the page does not hold that are newer than it (or not yet sent); null when there are none. */
function arrivedAfter(
  held: ReadonlyMap<string, Message>,
  page: ReadonlyMap<string, Message>,
  latestSeq: number,
): Map<string, Message> | null {
  let arrived: Map<string, Message> | null = null;
  for (const [id, message] of held) {
    if (page.has(id)) continue;
    if ((message.messageSeq ?? 0) > latestSeq || id.startsWith(TEMP_ID_PREFIX)) (arrived ??= new Map()).set(id, message);
  }
  return arrived;
}

/** The message with `hasCurrentUser` recomputed, as every record entering the store gets it. */
function withReactionsFor(message: Message, userId: string | null): Message {
  if (message.reactions.length === 0) return message;
  return { ...message, reactions: withCurrentUser(message.reactions, userId) };
}

function copyPollData(pollData: unknown): unknown {
  if (typeof pollData !== "object" || pollData === null || Array.isArray(pollData)) return pollData;
  const copy: Record<string, unknown> = { ...(pollData as Record<string, unknown>) };
  if (Array.isArray(copy.options)) copy.options = copy.options.map((option: unknown) =>
    typeof option === "object" && option !== null ? { ...option } : option,
  );
  return copy;
}

/** How far the channel's timeline is known without a gap, or null before its first page. */
export function selectSyncedSeq(state: Pick<ChannelStoreState, "syncMarks">, channelId: string): number | null {
  return state.syncMarks.get(channelId)?.seq ?? null;
}

/** The store as the socket dispatcher sees it. */
export function timelineSinkOf(store: ChannelStore): TimelineEventSink {
  return { apply: (event) => store.getState().applyTimelineEvent(event) };
}

const latestSeqMemo = new WeakMap<ReadonlyMap<string, Message>, number | null>();

/** The highest sequence number of the open timeline, or null when no message has one. */
export function selectLatestSeq(state: Pick<ChannelStoreState, "messages">): number | null {
  const memo = latestSeqMemo.get(state.messages);
  if (memo !== undefined) return memo;
  const seq = highestSeq(state.messages.values());
  const value = seq > 0 ? seq : null;
  latestSeqMemo.set(state.messages, value);
  return value;
}
