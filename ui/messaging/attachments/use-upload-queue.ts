/** A queue's files and upload state, for views. */
import { useSyncExternalStore } from "react";
import type { QueueSnapshot, UploadQueue } from "./upload-queue";

export function useUploadQueue(queue: UploadQueue): QueueSnapshot {
  return useSyncExternalStore(queue.subscribe, queue.snapshot, queue.snapshot);
}
