/**
 * The search field of the files browser: the text changes at once, the
 * filter 300 ms after the last keystroke; clearing empties both at once.
 */
import { useCallback, useEffect, useRef, useState } from "react";

export const SEARCH_DELAY_MS = 300;

export function useSearchField(applied: string, apply: (text: string) => void): { text: string; type(text: string): void; clearSearch(): void } {
  const [text, setText] = useState(applied);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const latestApply = useRef(apply);
  useEffect(() => {
    latestApply.current = apply;
  });
  const stop = () => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
  };
  useEffect(() => stop, []);

  const type = useCallback((next: string) => {
    setText(next);
    stop();
    timer.current = setTimeout(() => {
      timer.current = null;
      latestApply.current(next);
    }, SEARCH_DELAY_MS);
  }, []);
  const clearSearch = useCallback(() => {
    stop();
    setText("");
    latestApply.current("");
  }, []);
  return { text, type, clearSearch };
}
