import { useSyncExternalStore } from "react";
import { NARROW_WIDTH } from "./sidebar-keys";

const QUERY = `(max-width: ${NARROW_WIDTH - 0.02}px)`;

function subscribe(onChange: () => void): () => void {
  const list = window.matchMedia(QUERY);
  list.addEventListener("change", onChange);
  return () => list.removeEventListener("change", onChange);
}

/** Whether the window is narrower than 768 px. */
export function useNarrowWindow(): boolean {
  return useSyncExternalStore(
    subscribe,
    () => window.matchMedia(QUERY).matches,
    () => false,
  );
}
