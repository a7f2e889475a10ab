/**
 * The process-wide pending files of the channel composers, and the way other
 * views add to them: `addPendingFiles(channelId, files)` (the voice recorder
 * adds its recording so). A session that ends takes its pending files with it.
 */
import { channelStore } from "../store";
import { PendingFiles } from "./pending-files";
import { browserQueueDeps, UploadQueue } from "./upload-queue";
import { uploadFile } from "./upload-file";

export const pendingFiles = new PendingFiles(() => new UploadQueue(browserQueueDeps((file, target, token) => uploadFile(file, target, token))));

/** Adds files to a channel composer's pending files; anything that is not a `File` is skipped. */
export function addPendingFiles(channelId: string, files: Iterable<unknown>): void {
  pendingFiles.add(channelId, files);
}

channelStore.subscribe((state, previous) => {
  if (state.currentUserId === null && previous.currentUserId !== null) pendingFiles.clearAll();
});

export { MessageAttachments } from "./message-attachments";
export { ImageViewerLayer } from "./image-viewer";
export { imageViewer } from "./image-viewer-state";
export { PendingFileChips } from "./pending-file-chips";
export { FilePicker } from "./file-picker";
export { useUploadQueue } from "./use-upload-queue";
export type { PendingFile, UploadTarget, UploadQueue } from "./upload-queue";
