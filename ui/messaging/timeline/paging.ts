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
