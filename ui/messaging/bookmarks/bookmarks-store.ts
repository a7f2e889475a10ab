/**
 * Bookmarks: the set of bookmarked message ids of the open channel (fetched
 * when the channel or token changes) and the toggle, which flips the mark at
 * once and puts it back when the service refuses; plus the user's whole list
 * for the bookmarks popover.
 */
import { createStore, type StoreApi } from "zustand/vanilla";
import { errorMessage } from "../../shared/error-message";
import { idText, isRecord, type JsonRecord } from "../../shared/values";
import { chatApiClient, type Token } from "../chat-api/client";
import { findBookmark, flipped, readBookmarkedIds, readBookmarks, type Bookmark } from "./bookmarks-model";

export interface BookmarksState {
  channelId: string | null;
  ids: ReadonlySet<string>;
  error: string | null;
  /** The user's bookmarks in the workspace, for the list; null until loaded. */
  all: readonly Bookmark[] | null;
  allError: string | null;
}

export interface BookmarksActions {
  load(channelId: string | null, token: Token): Promise<void>;
  toggle(channelId: string, messageId: string, token: Token): Promise<boolean>;
  loadAll(token: Token): Promise<void>;
  /** Removes a bookmark from the list by its id. */
  remove(bookmark: Bookmark, token: Token): Promise<boolean>;
  applyFrame(type: "bookmark-added" | "bookmark-removed", frame: JsonRecord): void;
}

export type BookmarksStore = StoreApi<BookmarksState & BookmarksActions>;
/** The chat API operations bookmarks use (answers are read defensively). */
interface Api {
  fetchChannelBookmarks(token: Token, channelId: string): Promise<unknown>;
  fetchAllBookmarks(token: Token): Promise<unknown>;
  addBookmark(token: Token, body: { channelId: string; messageId: string }): Promise<unknown>;
  deleteBookmark(token: Token, bookmarkId: string): Promise<void>;
}

const EMPTY: ReadonlySet<string> = new Set();

export function createBookmarksStore(api: Api = chatApiClient): BookmarksStore {
  return createStore<BookmarksState & BookmarksActions>()((set, get) => {
    let request = 0;
    const setIds = (channelId: string, change: (ids: ReadonlySet<string>) => ReadonlySet<string>) => {
      if (get().channelId === channelId) set({ ids: change(get().ids) });
    };
    return {
      channelId: null,
      ids: EMPTY,
      error: null,
      all: null,
      allError: null,
      async load(channelId, token) {
        const mine = (request += 1);
        set({ channelId, ids: EMPTY, error: null });
        if (!channelId || !token) return;
        try {
          const answer = await api.fetchChannelBookmarks(token, channelId);
          if (mine === request) set({ ids: readBookmarkedIds(answer) });
        } catch (error) {
          console.error("Failed to load bookmarks:", error);
          if (mine === request) set({ error: errorMessage(error, "Failed to load bookmarks") });
        }
      },
      async toggle(channelId, messageId, token) {
        const before = get().ids;
        const removing = before.has(messageId);
        setIds(channelId, (ids) => flipped(ids, messageId));
        try {
          if (!token) throw new Error("No auth token found");
          if (removing) {
            const found = findBookmark(readBookmarks(await api.fetchAllBookmarks(token)), channelId, messageId);
            if (found) await api.deleteBookmark(token, found.bookmark_id);
          } else {
            await api.addBookmark(token, { channelId, messageId });
          }
          return true;
        } catch (error) {
          console.error("Failed to toggle bookmark:", error);
          // Put back only this message's mark; others changed meanwhile stay.
          setIds(channelId, (ids) => (ids.has(messageId) === removing ? ids : flipped(ids, messageId)));
          if (get().channelId === channelId) set({ error: errorMessage(error, "Failed to toggle bookmark") });
          return false;
        }
      },
      async loadAll(token) {
        if (!token) return;
        try {
          set({ all: readBookmarks(await api.fetchAllBookmarks(token)), allError: null });
        } catch (error) {
          console.error("Failed to load bookmarks:", error);
          set({ allError: errorMessage(error, "Failed to load bookmarks") });
        }
      },
      async remove(bookmark, token) {
        try {
          if (!token) throw new Error("No auth token found");
          await api.deleteBookmark(token, bookmark.bookmark_id);
          const all = get().all;
          if (all) set({ all: all.filter((item) => item.bookmark_id !== bookmark.bookmark_id) });
          setIds(bookmark.channel_id, (ids) => (ids.has(bookmark.message_id) ? flipped(ids, bookmark.message_id) : ids));
          return true;
        } catch (error) {
          console.error("Failed to toggle bookmark:", error);
          set({ allError: errorMessage(error, "Failed to remove bookmark") });
          return false;
        }
      },
      applyFrame(type, frame) {
        const channelId = idText(frame.channelId);
        if (!channelId) return;
        const source = type === "bookmark-added" && isRecord(frame.bookmark) ? frame.bookmark : frame;
        const messageId = idText(type === "bookmark-added" ? source.message_id : frame.messageId);
        if (!messageId) return;
        setIds(channelId, (ids) => (ids.has(messageId) === (type === "bookmark-added") ? ids : flipped(ids, messageId)));
        const all = get().all;
        if (!all) return;
        if (type === "bookmark-added") {
          const [added] = readBookmarks({ bookmarks: [source] });
          if (added && !all.some((item) => item.bookmark_id === added.bookmark_id)) set({ all: [added, ...all] });
        } else {
          set({ all: all.filter((item) => !(item.channel_id === channelId && item.message_id === messageId)) });
        }
      },
    };
  });
}

export const bookmarksStore = createBookmarksStore();

/** Where the socket hands the user's bookmark events in. */
export function applyBookmarkFrame(type: "bookmark-added" | "bookmark-removed", frame: JsonRecord): void {
  bookmarksStore.getState().applyFrame(type, frame);
}
