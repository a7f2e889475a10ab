/**
 * The pending files of every channel composer, one queue per channel, so files
 * picked in one channel never go out with a message in another. The voice
 * recorder and the drop and paste handlers add files through `add`.
 */
import { UploadQueue } from "./upload-queue";

export class PendingFiles {
  private readonly queues = new Map<string, UploadQueue>();

  constructor(private readonly newQueue: () => UploadQueue) {}

  /** The channel's queue, made on first use. */
  queueFor(channelId: string): UploadQueue {
    let queue = this.queues.get(channelId);
    if (!queue) {
      queue = this.newQueue();
      this.queues.set(channelId, queue);
    }
    return queue;
  }

  add(channelId: string, files: Iterable<unknown>): void {
    this.queueFor(channelId).addFiles(files);
  }

  /** Empties every queue and releases its previews (the session ended). */
  clearAll(): void {
    for (const queue of this.queues.values()) queue.clear();
  }
}
