/**
 * Infinite scroll at the end of a list: the sentinel element is watched
 * inside the list's scroll container (threshold 0, with a margin); a sighting
 * while `enabled` starts a 300 ms timer that a new sighting restarts, and the
 * timer asks for more. Leaving sight cancels the timer.
 */
import { useEffect, useRef, type RefObject } from "react";

export const SENTINEL_DELAY_MS = 300;

export function useEndSentinel(
  rootRef: RefObject<HTMLElement | null>,
  sentinelRef: RefObject<HTMLElement | null>,
  enabled: boolean,
  onReached: () => void,
  margin = "320px",
): void {
  const reached = useRef(onReached);
  useEffect(() => {
    reached.current = onReached;
  });

  useEffect(() => {
    const root = rootRef.current;
    const sentinel = sentinelRef.current;
    if (!enabled || !root || !sentinel) return;
    let timer: ReturnType<typeof setTimeout> | null = null;
    const cancel = () => {
      if (timer) clearTimeout(timer);
      timer = null;
    };
    const observer = new IntersectionObserver(
      (entries) => {
        cancel();
        if (!entries.some((entry) => entry.isIntersecting)) return;
        timer = setTimeout(() => {
          timer = null;
          reached.current();
        }, SENTINEL_DELAY_MS);
      },
      { root, rootMargin: margin, threshold: 0 },
    );
    observer.observe(sentinel);
    return () => {
      cancel();
      observer.disconnect();
    };
  }, [rootRef, sentinelRef, enabled, margin]);
}
