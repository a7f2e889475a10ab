/**
 * Paging older messages in as the user scrolls up: which message anchors the
 * next page, where the view must land once the page is in, and the sentinel's
 * debounce.
 */
import type { Message } from "../store";

export const SENTINEL_DEBOUNCE_MS = 300;
export const SENTINEL_ROOT_MARGIN = "200px 0px 200px 0px";

/** The loaded message with the lowest sequence number above 0; null when none has one. */
export function olderPageAnchor(messages: Iterable<Pick<Message, "id" | "messageSeq">>): { id: string; seq: number } | null {
  let anchor: { id: string; seq: number } | null = null;
  for (const message of messages) {
    const seq = message.messageSeq ?? 0;
    if (seq > 0 && (anchor === null || seq < anchor.seq)) anchor = { id: message.id, seq };
  }
  return anchor;
}

export interface SavedScroll {
  height: number;
  top: number;
}

/** The offset that keeps the message on screen where it was after content grew above it. */
export function restoredScrollTop(saved: SavedScroll, currentHeight: number): number {
  return saved.top + (currentHeight - saved.height);
}

export interface PageGate {
  initialScrollDone: boolean;
  token: string | null;
  messageCount: number;
}

/** Why a page is not requested now, or null when it may be. */
export function pageBlocker(gate: PageGate): string | null {
  if (!gate.initialScrollDone) return "initial scroll pending";
  if (!gate.token) return "no session";
  if (gate.messageCount === 0) return "empty timeline";
  return null;
}

/**
 * Runs `fire` once the sentinel has stayed in sight for the debounce delay;
 * every new sighting restarts the delay, and `cancel` drops a pending one.
 */
export class SentinelDebounce {
  private timer: ReturnType<typeof setTimeout> | null = null;

  constructor(
    private fire: () => void = () => undefined,
    private readonly delayMs = SENTINEL_DEBOUNCE_MS,
  ) {}

  /** Replaces what runs when the delay ends (the view's latest loader). */
  setAction(fire: () => void): void {
    this.fire = fire;
  }

  sighted(): void {
    this.cancel();
    console.info("[InfiniteScroll] Sentinel visible, debouncing load...");
    this.timer = setTimeout(() => {
      this.timer = null;
      console.info("[InfiniteScroll] Debounce complete, loading more...");
      this.fire();
    }, this.delayMs);
  }

  get pending(): boolean {
    return this.timer !== null;
  }

  cancel(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }
}

/**
 * How many of the newest rows a channel mounts when it opens; older rows
 * already in memory are mounted in steps of the same size as the user scrolls
 * up, before any older page is asked of the service.
 */
export const MOUNT_WINDOW = 50;

/** The id of the first row to mount when a channel opens; null mounts every row. */
export function initialWindowStart(messages: readonly Pick<Message, "id">[], size = MOUNT_WINDOW): string | null {
  return messages.length > size ? (messages[messages.length - size] as Pick<Message, "id">).id : null;
}

/** The index of the first mounted row; 0 when every row is mounted or the first one is gone. */
export function windowStartIndex(messages: readonly Pick<Message, "id">[], startId: string | null): number {
  if (startId === null) return 0;
  const index = messages.findIndex((message) => message.id === startId);
  return index === -1 ? 0 : index;
}

/** The window's new first row after revealing `size` more rows above `index`. */
export function revealedWindowStart(messages: readonly Pick<Message, "id">[], index: number, size = MOUNT_WINDOW): string | null {
  const next = index - size;
  return next > 0 ? (messages[next] as Pick<Message, "id">).id : null;
}
