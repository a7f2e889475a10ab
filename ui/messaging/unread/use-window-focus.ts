/** Whether the interface's window has the input focus, following focus and blur. */
import { useSyncExternalStore } from "react";

function subscribe(onChange: () => void): () => void {
  window.addEventListener("focus", onChange);
  window.addEventListener("blur", onChange);
  document.addEventListener("visibilitychange", onChange);
  return () => {
    window.removeEventListener("focus", onChange);
    window.removeEventListener("blur", onChange);
    document.removeEventListener("visibilitychange", onChange);
  };
}

const hasFocus = () => document.hasFocus();

export function useWindowFocus(): boolean {
  return useSyncExternalStore(subscribe, hasFocus, () => true);
}
