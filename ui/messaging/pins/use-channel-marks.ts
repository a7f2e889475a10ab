/**
 * Pins and bookmarks of the open channel: loaded when the channel or token
 * changes, dropped when it changes again; answers the marked message ids.
 */
import { useEffect, useMemo } from "react";
import { useStore } from "zustand";
import { bookmarksStore } from "../bookmarks/bookmarks-store";
import { pinnedIds } from "./pins-model";
import { pinsStore } from "./pins-store";

const EMPTY: ReadonlySet<string> = new Set();

export function useChannelMarks(channelId: string, token: string | null): { pinnedIds: ReadonlySet<string>; bookmarkedIds: ReadonlySet<string> } {
  useEffect(() => {
    void pinsStore.getState().load(channelId, token);
    void bookmarksStore.getState().load(channelId, token);
  }, [channelId, token]);
  const pins = useStore(pinsStore, (state) => (state.channelId === channelId ? state.pins : null));
  const bookmarks = useStore(bookmarksStore, (state) => (state.channelId === channelId ? state.ids : EMPTY));
  const pinned = useMemo(() => (pins ? pinnedIds(pins) : EMPTY), [pins]);
  return { pinnedIds: pinned, bookmarkedIds: bookmarks };
}
