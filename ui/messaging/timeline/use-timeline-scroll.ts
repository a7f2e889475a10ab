/**
 * The timeline's scrolling: paging older messages in from the top sentinel
 * (debounced, with the view held steady while a page lands) and the three
 * scroll-to-newest rules. Everything resets when the channel changes, so a
 * newly opened channel lands at its newest message.
 *
 * A channel opens with its newest rows mounted only (the mount window); when
 * the sentinel comes into sight, older rows already held are mounted first,
 * and only when all are mounted is an older page asked of the service.
 */
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type RefObject } from "react";
import type { Message } from "../store";
import {
  initialWindowStart,
  olderPageAnchor,
  pageBlocker,
  restoredScrollTop,
  revealedWindowStart,
  SentinelDebounce,
  SENTINEL_ROOT_MARGIN,
  windowStartIndex,
  type SavedScroll,
} from "./paging";
import { scrollAction } from "./scroll-rules";

export interface TimelineScrollInputs {
  channelId: string | null;
  messages: readonly Message[];
  loading: boolean;
  loadingOlder: boolean;
  hasMoreMessages: boolean;
  token: string | null;
  loadOlderMessages(channelId: string, token: string, beforeSeq: number): Promise<unknown>;
}

export interface TimelineScroll {
  containerRef: RefObject<HTMLDivElement | null>;
  sentinelRef: RefObject<HTMLDivElement | null>;
  /** Ids of the messages each loaded page ended at. */
  boundaries: ReadonlySet<string>;
  /** Index of the first mounted message; rows before it stay unmounted until the user scrolls up. */
  startIndex: number;
  onScroll(): void;
  /** Mounts the rows from this message on, so it can be scrolled to. */
  mountFrom(messageId: string): void;
}

const EMPTY: ReadonlySet<string> = new Set();

const distanceFromBottom = (el: HTMLElement) => el.scrollHeight - el.scrollTop - el.clientHeight;

export function useTimelineScroll(inputs: TimelineScrollInputs): TimelineScroll {
  const { channelId, messages, loading, loadingOlder, hasMoreMessages } = inputs;
  const containerRef = useRef<HTMLDivElement | null>(null);
  const sentinelRef = useRef<HTMLDivElement | null>(null);
  const [boundaries, setBoundaries] = useState<{ channelId: string | null; ids: ReadonlySet<string> }>({ channelId, ids: EMPTY });
  const [initialScrolled, setInitialScrolled] = useState<string | null>(null);
  const [mountWindow, setMountWindow] = useState<{ channelId: string | null; startId: string | null } | null>(null);

  // The window is fixed when the channel first shows messages; live arrivals then grow it at the bottom.
  if (messages.length > 0 && mountWindow?.channelId !== channelId) {
    setMountWindow({ channelId, startId: initialWindowStart(messages) });
  }
  const startId = mountWindow?.channelId === channelId ? mountWindow.startId : initialWindowStart(messages);
  const startIndex = windowStartIndex(messages, startId);

  const initialDone = useRef(false);
  const lastSeenId = useRef<string | null>(null);
  const previousCount = useRef(0);
  const saved = useRef<SavedScroll | null>(null);
  const distance = useRef(0);
  const shownChannel = useRef<string | null>(channelId);

  // Read by callbacks that outlive a render.
  const latest = useRef(inputs);
  useLayoutEffect(() => {
    latest.current = inputs;
  });

  const restore = useCallback(() => {
    const el = containerRef.current;
    if (!el || !saved.current) return;
    el.scrollTop = restoredScrollTop(saved.current, el.scrollHeight);
    saved.current = null;
    distance.current = distanceFromBottom(el);
  }, []);

  const reveal = useCallback((index: number) => {
    const current = latest.current;
    const el = containerRef.current;
    if (!el) return;
    saved.current = { height: el.scrollHeight, top: el.scrollTop };
    setMountWindow({ channelId: current.channelId, startId: revealedWindowStart(current.messages, index) });
  }, []);

  const loadMore = useCallback(() => {
    const current = latest.current;
    const el = containerRef.current;
    if (!el || !current.channelId) return;
    if (pageBlocker({ initialScrollDone: initialDone.current, token: current.token, messageCount: current.messages.length })) return;
    const anchor = olderPageAnchor(current.messages);
    if (!anchor || !current.token) return;
    saved.current = { height: el.scrollHeight, top: el.scrollTop };
    const pageChannel = current.channelId;
    // Every held row is mounted by now; the page lands mounted too.
    setMountWindow({ channelId: pageChannel, startId: null });
    setBoundaries((held) => {
      const ids = new Set(held.channelId === pageChannel ? held.ids : EMPTY);
      ids.add(anchor.id);
      return { channelId: pageChannel, ids };
    });
    void current.loadOlderMessages(pageChannel, current.token, anchor.seq).finally(() => {
      // A request refused before it started never turns `loadingOlder` on; settle the saved offset here.
      if (latest.current.channelId === pageChannel && !latest.current.loadingOlder) restore();
    });
  }, [restore]);

  const [pager] = useState(() => new SentinelDebounce());
  useLayoutEffect(() => pager.setAction(loadMore), [pager, loadMore]);

  // A channel switch starts over: no boundaries, no initial scroll, nothing pending.
  useLayoutEffect(() => {
    if (shownChannel.current === channelId) return;
    shownChannel.current = channelId;
    initialDone.current = false;
    lastSeenId.current = null;
    previousCount.current = 0;
    saved.current = null;
    distance.current = 0;
    pager.cancel();
  }, [channelId, pager]);

  useLayoutEffect(() => {
    const el = containerRef.current;
    if (!el) return;
    if (!loadingOlder && saved.current) restore();
    const lastId = messages.length > 0 ? (messages[messages.length - 1] as Message).id : null;
    const action = scrollAction({
      initialScrollDone: initialDone.current,
      lastId,
      lastSeenId: lastSeenId.current,
      count: messages.length,
      previousCount: previousCount.current,
      loading,
      loadingOlder,
      restorePending: saved.current !== null,
      distanceFromBottom: distance.current,
    });
    if (action === "initial") {
      const opened = channelId;
      el.scrollTop = el.scrollHeight;
      requestAnimationFrame(() => {
        if (shownChannel.current !== opened) return;
        el.scrollTop = el.scrollHeight;
        initialDone.current = true;
        distance.current = distanceFromBottom(el);
        setInitialScrolled(opened);
      });
    } else if (action === "smooth") {
      el.scrollTo({ top: el.scrollHeight, behavior: "smooth" });
    } else if (action === "jump") {
      el.scrollTop = el.scrollHeight;
      distance.current = distanceFromBottom(el);
    }
    lastSeenId.current = lastId;
    previousCount.current = messages.length;
  }, [channelId, messages, loading, loadingOlder, restore, startIndex]);

  const empty = messages.length === 0;
  // The sentinel is watched anew after every page, so one still in sight asks for the next.
  useEffect(() => {
    const root = containerRef.current;
    const sentinel = sentinelRef.current;
    if (!root || !sentinel || initialScrolled !== channelId || loadingOlder || (!hasMoreMessages && startIndex === 0)) return;
    const observer = new IntersectionObserver(
      (entries) => {
        const visible = entries.some((entry) => entry.isIntersecting);
        if (visible && startIndex > 0) reveal(startIndex);
        else if (visible && !latest.current.loadingOlder && latest.current.hasMoreMessages) pager.sighted();
        else if (!visible) pager.cancel();
      },
      { root, rootMargin: SENTINEL_ROOT_MARGIN, threshold: 0 },
    );
    observer.observe(sentinel);
    return () => observer.disconnect();
  }, [channelId, initialScrolled, loadingOlder, hasMoreMessages, empty, pager, startIndex, reveal]);

  useEffect(() => () => pager.cancel(), [pager]);

  const mountFrom = useCallback((messageId: string) => {
    const current = latest.current;
    const index = current.messages.findIndex((message) => message.id === messageId);
    if (index === -1) return;
    setMountWindow((held) => {
      const start = held?.channelId === current.channelId ? windowStartIndex(current.messages, held.startId) : 0;
      return index < start ? { channelId: current.channelId, startId: messageId } : held;
    });
  }, []);

  const onScroll = useCallback(() => {
    const el = containerRef.current;
    if (el) distance.current = distanceFromBottom(el);
  }, []);

  return {
    containerRef,
    sentinelRef,
    boundaries: boundaries.channelId === channelId ? boundaries.ids : EMPTY,
    startIndex,
    onScroll,
    mountFrom,
  };
}
