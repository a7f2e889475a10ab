/**
 * The open thread: which parent is selected, its replies with a short-lived
 * per-thread cache, paging back, sending with the optimistic rule, retry,
 * edit and delete, and the live socket changes. One per process; the panel
 * view reads its store. Every answer is checked against the thread it was
 * asked for, so a late answer never lands in another thread.
 */
import { createStore, type StoreApi } from "zustand/vanilla";
import { OrbiskApiError } from "../../service/errors";
import { errorMessage } from "../../shared/error-message";
import type { Attachment } from "../store/types";
import type { ThreadEvent } from "./thread-events";
import {
  emptyThread,
  loadFailed,
  normaliseReply,
  optimisticAdded,
  pageLoaded,
  parentDeleted,
  replyConfirmed,
  replyDeleted,
  replyEdited,
  replyFailed,
  replyReceived,
  replySending,
  TEMP_REPLY_PREFIX,
  threadKey,
  transcodeUpdated,
  type ThreadReply,
  type ThreadState,
} from "./thread-state";

/** How long a fetched thread is shown without asking again. */
export const THREAD_CACHE_FRESH_MS = 15_000;
export const THREAD_PAGE_SIZE = 100;

export interface SelectedThread {
  channelId: string;
  messageId: string;
  messageText: string;
}

export interface ThreadPage {
  threads?: unknown[];
  hasMore?: boolean;
  total?: number;
}

export interface ThreadApi {
  fetchThreadPage(token: string | null, channelId: string, parentMessageId: string, query: { limit: number; before?: string }): Promise<ThreadPage>;
  addThreadReply(token: string | null, channelId: string, body: { parentMessageId: string; text: string; attachmentIds?: string[] }): Promise<unknown>;
  editThreadReply(token: string | null, channelId: string, threadId: string, text: string): Promise<void>;
  deleteThreadReply(token: string | null, channelId: string, threadId: string): Promise<void>;
}

export interface ThreadPanelState {
  selected: SelectedThread | null;
  thread: ThreadState | null;
}

interface CacheEntry {
  fetchedAt: number;
  thread: ThreadState;
}

export interface OutgoingReply {
  html: string;
  token: string | null;
  userId: string;
  attachments?: Attachment[];
  attachmentIds?: string[];
}

export interface ThreadControllerDeps {
  api: ThreadApi;
  now?: () => number;
  newId?: () => string;
  cdnBaseUrl?: string;
}

export type ThreadController = ReturnType<typeof createThreadController>;

export function createThreadController({ api, now = Date.now, newId = () => crypto.randomUUID(), cdnBaseUrl }: ThreadControllerDeps) {
  const store: StoreApi<ThreadPanelState> = createStore<ThreadPanelState>(() => ({ selected: null, thread: null }));
  const cache = new Map<string, CacheEntry>();
  let session: { token: string | null; userId: string | null } = { token: null, userId: null };

  const openKey = (): string | null => {
    const { selected } = store.getState();
    return selected ? threadKey(selected.channelId, selected.messageId) : null;
  };

  /** Applies a change to a thread: the open one (and its cache entry), or only its cache entry. */
  const update = (key: string, change: (thread: ThreadState) => ThreadState): void => {
    const { thread } = store.getState();
    if (thread && openKey() === key) {
      const next = change(thread);
      if (next === thread) return;
      cache.set(key, { fetchedAt: now(), thread: { ...next, loading: false, loadingOlder: false } });
      store.setState({ thread: next });
      return;
    }
    const entry = cache.get(key);
    if (!entry) return;
    const next = change(entry.thread);
    if (next !== entry.thread) cache.set(key, { fetchedAt: now(), thread: next });
  };

  const normalise = (wire: unknown) => normaliseReply(wire, session.userId, cdnBaseUrl);

  async function fetchNewest(selected: SelectedThread): Promise<void> {
    const key = threadKey(selected.channelId, selected.messageId);
    console.info("[useThreads] Fetching threads for message:", selected.messageId.slice(0, 8));
    try {
      const page = await api.fetchThreadPage(session.token, selected.channelId, selected.messageId, { limit: THREAD_PAGE_SIZE });
      const replies = (page.threads ?? []).map(normalise).filter((reply): reply is ThreadReply => reply !== null);
      console.info(`[useThreads] Loaded ${replies.length} threads`);
      const base = cache.get(key)?.thread ?? emptyThread(selected.channelId, selected.messageId);
      if (openKey() !== key) {
        cache.set(key, { fetchedAt: now(), thread: pageLoaded(base, { replies, hasMore: page.hasMore === true, total: page.total }, false) });
        return;
      }
      update(key, (thread) => pageLoaded(thread, { replies, hasMore: page.hasMore === true, total: page.total }, false));
    } catch (error) {
      console.error("[useThreads] Error fetching threads:", error);
      if (error instanceof OrbiskApiError && error.status === 410) {
        update(key, parentDeleted);
        return;
      }
      if (openKey() === key) store.setState((state) => (state.thread ? { thread: loadFailed(state.thread, errorMessage(error, "Failed to fetch threads")) } : state));
    }
  }

  async function post(key: string, channelId: string, reply: ThreadReply, token: string | null): Promise<void> {
    try {
      console.info("[addThreadReply] Sending thread reply to server");
      const answer = await api.addThreadReply(token, channelId, {
        parentMessageId: reply.parentMessageId,
        text: reply.text,
        attachmentIds: reply._attachmentIds ?? [],
      });
      console.info("[addThreadReply] Thread reply sent successfully");
      const confirmed = normalise(answer);
      if (!confirmed) throw new Error("The service answered without the reply");
      update(key, (thread) => replyConfirmed(thread, reply.id, { id: confirmed.id, timestamp: confirmed.timestamp }));
    } catch (error) {
      console.error("Failed to send thread reply:", error);
      update(key, (thread) => replyFailed(thread, reply.id, errorMessage(error, "Failed to send thread reply")));
    }
  }

  return {
    store,

    /** Opens a thread beside the timeline (the message row's "View thread"). */
    open(selected: SelectedThread): void {
      const key = threadKey(selected.channelId, selected.messageId);
      if (openKey() === key) return;
      const cached = cache.get(key);
      store.setState({
        selected,
        thread: cached ? { ...cached.thread, error: null } : { ...emptyThread(selected.channelId, selected.messageId), loading: true },
      });
    },

    close(): void {
      if (store.getState().selected) store.setState({ selected: null, thread: null });
    },

    /** Loads the open thread for this session unless a fresh copy is cached. */
    load(token: string | null, userId: string | null): Promise<void> {
      session = { token, userId };
      const { selected } = store.getState();
      if (!selected) return Promise.resolve();
      const entry = cache.get(threadKey(selected.channelId, selected.messageId));
      if (entry && now() - entry.fetchedAt < THREAD_CACHE_FRESH_MS) return Promise.resolve();
      return fetchNewest(selected);
    },

    /** Fetches the page before the oldest listed reply; false when nothing more came. */
    async loadOlder(): Promise<boolean> {
      const { selected, thread } = store.getState();
      if (!selected || !thread || !thread.hasMore || thread.loadingOlder || thread.parentDeleted) return false;
      const key = threadKey(selected.channelId, selected.messageId);
      const oldest = thread.replies.find((reply) => !reply.id.startsWith(TEMP_REPLY_PREFIX));
      store.setState({ thread: { ...thread, loadingOlder: true } });
      try {
        const page = await api.fetchThreadPage(session.token, selected.channelId, selected.messageId, {
          limit: THREAD_PAGE_SIZE,
          ...(oldest ? { before: oldest.id } : {}),
        });
        const replies = (page.threads ?? []).map(normalise).filter((reply): reply is ThreadReply => reply !== null);
        update(key, (current) => pageLoaded(current, { replies, hasMore: page.hasMore === true, total: page.total }, true));
        return replies.length > 0;
      } catch (error) {
        console.error("[useThreads] Error fetching threads:", error);
        update(key, (current) => ({ ...current, loadingOlder: false }));
        return false;
      }
    },

    /** Adds the optimistic reply at once and posts it; resolves when it is handed over (before the answer). */
    send(reply: OutgoingReply): Promise<void> {
      const { selected } = store.getState();
      if (!selected || store.getState().thread?.parentDeleted) return Promise.resolve();
      const key = threadKey(selected.channelId, selected.messageId);
      const optimistic: ThreadReply = {
        id: TEMP_REPLY_PREFIX + newId(),
        parentMessageId: selected.messageId,
        text: reply.html.trim(),
        userId: reply.userId,
        timestamp: now(),
        edited: false,
        deleted: false,
        attachments: reply.attachments ?? [],
        reactions: [],
        author: null,
        _optimistic: true,
        _attachmentIds: reply.attachmentIds ?? [],
      };
      update(key, (thread) => optimisticAdded(thread, optimistic));
      return post(key, selected.channelId, optimistic, reply.token).then(() => undefined);
    },

    /** Sends a failed reply again under the same id. */
    retry(id: string, token: string | null): Promise<void> {
      const { selected, thread } = store.getState();
      const failed = thread?.replies.find((reply) => reply.id === id && reply._failed);
      if (!selected || !failed) return Promise.resolve();
      const key = threadKey(selected.channelId, selected.messageId);
      update(key, (current) => replySending(current, id));
      return post(key, selected.channelId, failed, token);
    },

    /** Posts an edit; the change shows when its "thread-edited" event arrives. */
    async edit(id: string, html: string, token: string | null): Promise<void> {
      const { selected } = store.getState();
      if (!selected) return;
      console.info("[editThreadReply] Editing thread reply:", id);
      await api.editThreadReply(token, selected.channelId, id, html);
      console.info("[editThreadReply] Thread reply edited successfully");
    },

    /** Deletes a reply; the row goes when its "thread-deleted" event arrives. */
    async remove(id: string, token: string | null): Promise<void> {
      const { selected } = store.getState();
      if (!selected) return;
      console.info("[deleteThreadReply] Deleting thread reply:", id);
      await api.deleteThreadReply(token, selected.channelId, id);
      console.info("[deleteThreadReply] Thread reply deleted successfully");
    },

    /** A live change from the socket: applied to the open thread and to cached threads of its channel. */
    apply(event: ThreadEvent): void {
      const forEachThreadOf = (channelId: string, change: (thread: ThreadState) => ThreadState) => {
        const keys = new Set<string>();
        for (const key of cache.keys()) if (key.startsWith(`${channelId}:`)) keys.add(key);
        const open = openKey();
        if (open?.startsWith(`${channelId}:`)) keys.add(open);
        for (const key of keys) update(key, change);
      };
      switch (event.type) {
        case "thread-added": {
          const reply = normalise(event.thread);
          if (!reply) return;
          if (openKey() === threadKey(event.channelId, reply.parentMessageId)) console.info("[useThreads] Received new thread via WebSocket");
          update(threadKey(event.channelId, reply.parentMessageId), (thread) => replyReceived(thread, reply));
          return;
        }
        case "thread-edited": {
          const reply = normalise(event.thread);
          if (reply) update(threadKey(event.channelId, reply.parentMessageId), (thread) => replyEdited(thread, reply));
          return;
        }
        case "thread-deleted":
          forEachThreadOf(event.channelId, (thread) => replyDeleted(thread, event.threadId));
          return;
        case "message-deleted":
          update(threadKey(event.channelId, event.messageId), parentDeleted);
          return;
        case "attachment-transcode-updated":
          forEachThreadOf(event.channelId, (thread) => transcodeUpdated(thread, event));
          return;
      }
    },

    /** Sign-out and workspace switches: nothing of the old session stays. */
    reset(): void {
      cache.clear();
      session = { token: null, userId: null };
      store.setState({ selected: null, thread: null });
    },
  };
}
