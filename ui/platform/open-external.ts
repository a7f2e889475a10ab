/** Opens a link in the system browser inside the desktop host, in a new browsing window elsewhere. */
import { isDesktopHost } from "./host";

export async function openExternal(url: string): Promise<void> {
  if (isDesktopHost()) {
    try {
      const { openUrl } = await import("./plugins/opener");
      await openUrl(url);
      return;
    } catch (error) {
      console.error("[openExternal] the host could not open the link; opening a window instead", error);
    }
  }
  // The opened page gets neither a handle back to this window nor the address it came from.
  window.open(url, "_blank", "noopener,noreferrer");
}
