/** Reconnect timing: doubling from one second, capped at fifteen, plus up to 499 ms of jitter. */

export const MAX_RECONNECT_DELAY_MS = 15_000;
export const RECONNECT_JITTER_MS = 500;
export const HEARTBEAT_BASE_MS = 25_000;
export const HEARTBEAT_JITTER_MS = 10_000;
export const AUTH_TIMEOUT_MS = 8_000;
export const FORCED_RECONNECT_DEBOUNCE_MS = 750;

/** The delay before jitter for the given attempt (1-based). */
export function reconnectBaseDelay(attempt: number): number {
  return Math.min(MAX_RECONNECT_DELAY_MS, 1_000 * 2 ** Math.min(Math.max(attempt - 1, 0), 4));
}

/** A whole number of ms from 0 to `span - 1`, drawn from `random` (0 ≤ random() < 1). */
export function jitter(random: () => number, span: number): number {
  return Math.min(span - 1, Math.floor(random() * span));
}
