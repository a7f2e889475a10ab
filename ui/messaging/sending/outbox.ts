/**
 * The outbox: outgoing messages posted one at a time, in the order they were
 * written, each at most once per attempt. While the network is down nothing is
 * posted and messages wait in order; `resume` (on reconnect) sends them. A
 * request that fails because the machine went offline goes back to the head of
 * the queue; any other failure marks that message failed and the queue moves on.
 */
import { getErrorStatus } from "../../service/errors";
import type { Attachment } from "../store";

export interface OutgoingMessage {
  tempId: string;
  channelId: string;
  /** The author; a message is dropped when another user is signed in by the time it would go out. */
  userId: string;
  text: string;
  attachmentIds?: string[];
  /** Names the message for the service across retries (default: `tempId`). */
  clientMessageId?: string;
  /** The files behind `attachmentIds`, for the row of a message that failed. */
  attachments?: Attachment[];
}

export interface OutboxDeps<Answer> {
  post(item: OutgoingMessage): Promise<Answer>;
  isOnline(): boolean;
  /** The user signed in now, checked before every post. */
  currentUserId(): string | null;
  onSending(item: OutgoingMessage): void;
  onConfirmed(item: OutgoingMessage, answer: Answer): void;
  onFailed(item: OutgoingMessage, error: unknown): void;
  onHeld(item: OutgoingMessage): void;
}

export class Outbox<Answer> {
  private readonly queue: OutgoingMessage[] = [];
  private draining: Promise<void> | null = null;
  /** Set by every wake-up, so one that lands while a pass is finishing still gets its own pass. */
  private wake = false;

  constructor(private readonly deps: OutboxDeps<Answer>) {}

  get size(): number {
    return this.queue.length;
  }

  /** Ids waiting or in flight, in sending order. */
  get pendingIds(): string[] {
    return this.queue.map((item) => item.tempId);
  }

  has(tempId: string): boolean {
    return this.queue.some((item) => item.tempId === tempId);
  }

  enqueue(item: OutgoingMessage): void {
    if (this.has(item.tempId)) return;
    this.queue.push(item);
    void this.drain();
  }

  /** Sends what waits, if the network is back. Answers when the queue has drained or is held again. */
  resume(): Promise<void> {
    return this.drain();
  }

  /** Forgets every waiting message (the session ended). A request in flight still settles. */
  clear(): void {
    this.queue.length = 0;
  }

  private drain(): Promise<void> {
    this.wake = true;
    if (!this.draining) {
      this.draining = this.run().finally(() => {
        this.draining = null;
      });
    }
    return this.draining;
  }

  private async run(): Promise<void> {
    while (this.wake) {
      this.wake = false;
      await this.pass();
    }
  }

  private async pass(): Promise<void> {
    while (this.queue.length > 0 && this.deps.isOnline()) {
      const item = this.queue[0] as OutgoingMessage;
      if (this.deps.currentUserId() !== item.userId) {
        this.queue.shift();
        continue;
      }
      this.deps.onSending(item);
      try {
        const answer = await this.deps.post(item);
        this.remove(item);
        this.deps.onConfirmed(item, answer);
      } catch (error) {
        // No status: the request never got an answer. Offline, that is the network, not the message.
        if (!this.deps.isOnline() && getErrorStatus(error) === null) {
          this.deps.onHeld(item);
          return;
        }
        this.remove(item);
        this.deps.onFailed(item, error);
      }
    }
  }

  private remove(item: OutgoingMessage): void {
    const index = this.queue.indexOf(item);
    if (index !== -1) this.queue.splice(index, 1);
  }
}
