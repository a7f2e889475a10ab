/**
 * The timeline's jump to a message: the message is paged in when it is
 * older than the loaded history, mounted, scrolled to the middle of the view
 * and highlighted for two seconds.
 */
import { useCallback, useEffect, useRef, type RefObject } from "react";
import type { Token } from "../chat-api/client";
import { channelStore, type ChannelStore } from "../store";
import { ensureMessageLoaded, whenStore } from "./jump-to-message";

export const HIGHLIGHT_MS = 2000;
/** For this long after a jump, a page of older messages that lands brings the message back to the middle. */
const FOLLOW_MS = 2000;
/** The attribute that draws the highlight (see jump-highlight.css). */
export const HIGHLIGHT_ATTRIBUTE = "data-jump-highlight";

export interface MessageJumpInputs {
  channelId: string;
  token: Token;
  containerRef: RefObject<HTMLElement | null>;
  /** Mounts the rows from this message on (rows of older history start unmounted). */
  mountFrom(messageId: string): void;
  store?: ChannelStore;
}

/** Resolves with the element once it is in the page, or null after about a second. */
function whenElement(id: string, frames = 60): Promise<HTMLElement | null> {
  return new Promise((resolve) => {
    const look = (left: number) => {
      const element = document.getElementById(id);
      if (element || left === 0) resolve(element);
      else requestAnimationFrame(() => look(left - 1));
    };
    look(frames);
  });
}

export function useMessageJump({ channelId, token, containerRef, mountFrom, store = channelStore }: MessageJumpInputs): (channelId: string, messageId: string) => Promise<boolean> {
  const latest = useRef({ channelId, token, mountFrom });
  useEffect(() => {
    latest.current = { channelId, token, mountFrom };
  });
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());
  useEffect(() => {
    const held = timers.current;
    return () => {
      for (const timer of held) clearTimeout(timer);
    };
  }, []);

  return useCallback(
    async (targetChannel: string, messageId: string) => {
      const loaded = await ensureMessageLoaded(store, targetChannel, messageId, latest.current.token);
      if (!loaded || latest.current.channelId !== targetChannel) return false;
      latest.current.mountFrom(messageId);
      const element = await whenElement(`message-${messageId}`);
      if (!element || !containerRef.current?.contains(element)) return false;
      // Let a channel that just opened finish its first scroll to the newest message.
      await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
      // An older page landing now would put the view back where it was asked from: wait for it, and follow it.
      await whenStore(store, (state) => !state.loadingOlder, 5_000);
      element.scrollIntoView({ behavior: "smooth", block: "center" });
      const stopFollowing = store.subscribe((state, previous) => {
        if (previous.loadingOlder && !state.loadingOlder) {
          requestAnimationFrame(() => requestAnimationFrame(() => element.scrollIntoView({ block: "center" })));
        }
      });
      const followTimer = setTimeout(() => {
        timers.current.delete(followTimer);
        stopFollowing();
      }, FOLLOW_MS);
      timers.current.add(followTimer);
      element.setAttribute(HIGHLIGHT_ATTRIBUTE, "");
      const timer = setTimeout(() => {
        timers.current.delete(timer);
        element.removeAttribute(HIGHLIGHT_ATTRIBUTE);
      }, HIGHLIGHT_MS);
      timers.current.add(timer);
      return true;
    },
    [containerRef, store],
  );
}
