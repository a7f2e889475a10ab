/**
 * Inside the desktop host, a notification that arrives while the window is
 * in the background also sets the window's urgency hint; the host clears it
 * when the window gets the focus. In a browser there is nothing to do.
 */
import { isDesktopHost } from "./host";
import { invoke } from "./invoke";

export function requestWindowAttention(title: string): void {
  if (!title || !isDesktopHost() || document.hasFocus()) return;
  invoke("window/request-attention").catch((error: unknown) => {
    console.warn("[os-notifications] could not mark the window for attention", error);
  });
}
