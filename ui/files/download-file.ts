/**
 * Saves a file under its own name. The file host is another origin than the
 * page, where a link's download name is ignored, so the bytes are fetched and
 * saved from a local copy; when that fails the address opens instead.
 */
import { openExternal } from "../platform/open-external";

export async function downloadFile(url: string, name: string): Promise<void> {
  try {
    const response = await fetch(url);
    if (!response.ok) throw new Error(`HTTP ${response.status}`);
    const local = URL.createObjectURL(await response.blob());
    const link = document.createElement("a");
    link.href = local;
    link.download = name;
    link.rel = "noopener";
    document.body.append(link);
    link.click();
    link.remove();
    // The click has handed the copy over; keep it a moment for slow save dialogs.
    setTimeout(() => URL.revokeObjectURL(local), 60_000);
  } catch (error) {
    console.error("[FilesView] Download failed; opening the file instead:", error);
    await openExternal(url);
  }
}
