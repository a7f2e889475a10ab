/**
 * The invoke bridge as the interface sees it: native calls, progress channels
 * and resource handles. Only usable inside the desktop host.
 */
import { hostBridge, type InvokeOptions } from "./host";

/** Calls the native operation `operation` (service/command) with a record of arguments. */
export function invoke<T = unknown>(
  operation: string,
  args: Record<string, unknown> = {},
  options?: InvokeOptions,
): Promise<T> {
  try {
    return hostBridge().invoke(operation, args, options) as Promise<T>;
  } catch (error) {
    return Promise.reject(error instanceof Error ? error.message : String(error));
  }
}

/** Turns a local file path into a URL of the host's read-only file scheme. */
export function convertFileSrc(path: string): string {
  return hostBridge().convertFileSrc(path);
}

/** One frame the host sends into a progress channel. */
export type ChannelFrame<T> = { index: number; message: T } | { index: number; end: true };

/** Text form of a channel reference inside invoke arguments; the host parses it. */
export const CHANNEL_PREFIX = "__CHANNEL__:";

/**
 * A progress channel: passed inside invoke arguments, it receives the host's
 * messages strictly in index order, holding early ones back until the earlier
 * ones were delivered, and unregisters itself after the end marker.
 */
export class Channel<T = unknown> {
  readonly id: number;
  onmessage: (message: T) => void;
  #next = 0;
  #held = new Map<number, T>();
  #endIndex: number | undefined;
  #closed = false;

  constructor(onmessage: (message: T) => void = () => {}) {
    this.onmessage = onmessage;
    this.id = hostBridge().transformCallback((payload) => this.receive(payload as ChannelFrame<T>));
  }

  /** Takes one frame from the host; exposed for the bridge's callback only. */
  receive(frame: ChannelFrame<T>): void {
    if (this.#closed) return;
    if ("end" in frame) {
      this.#endIndex = frame.index;
    } else if (frame.index === this.#next) {
      this.#deliver(frame.message);
      while (this.#held.has(this.#next)) {
        const message = this.#held.get(this.#next) as T;
        this.#held.delete(this.#next);
        this.#deliver(message);
      }
    } else if (frame.index > this.#next) {
      this.#held.set(frame.index, frame.message);
    }
    if (this.#endIndex !== undefined && this.#endIndex === this.#next) this.#close();
  }

  #deliver(message: T): void {
    this.#next += 1;
    this.onmessage(message);
  }

  #close(): void {
    this.#closed = true;
    this.#held.clear();
    hostBridge().unregisterCallback(this.id);
  }

  toJSON(): string {
    return `${CHANNEL_PREFIX}${this.id}`;
  }
}

/** A native object held by the host and named by a number; close it when done. */
export class Resource {
  readonly rid: number;

  constructor(rid: number) {
    this.rid = rid;
  }

  async close(): Promise<void> {
    await invoke("resources/close", { rid: this.rid });
  }
}
