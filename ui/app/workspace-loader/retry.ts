/** Loading with retries: up to four attempts, backing off 0.5, 1 and 2 s plus up to 249 ms of jitter. */
import { OrbiskApiError, WorkspaceLoadStatusError } from "../../service/errors";

const RETRYABLE_STATUSES = new Set([408, 429, 500, 502, 503, 504]);
export const MAX_ATTEMPTS = 4;

export function isRetryable(error: unknown): boolean {
  if (error instanceof OrbiskApiError || error instanceof WorkspaceLoadStatusError) return RETRYABLE_STATUSES.has(error.status);
  if (error instanceof TypeError) return true;
  const name = typeof error === "object" && error !== null ? (error as { name?: unknown }).name : undefined;
  return name === "AbortError" || name === "TimeoutError";
}

/** The wait after failed attempt `r` (0-based), before jitter. */
export function retryBaseDelay(r: number): number {
  return Math.min(500 * 2 ** r, 4_000);
}

export interface RetryOptions {
  label: string;
  /** True once the answer no longer matters (scope changed, root gone). */
  isStale: () => boolean;
  random?: () => number;
  sleep?: (ms: number) => Promise<void>;
}

/** Thrown (and swallowed by callers) when a load became stale while retrying. */
export class StaleLoadError extends Error {
  override readonly name = "StaleLoadError";
}

const defaultSleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

export async function loadWithRetry<T>(load: () => Promise<T>, options: RetryOptions): Promise<T> {
  const random = options.random ?? Math.random;
  const sleep = options.sleep ?? defaultSleep;
  for (let attempt = 0; ; attempt += 1) {
    try {
      return await load();
    } catch (error) {
      if (attempt >= MAX_ATTEMPTS - 1 || !isRetryable(error)) throw error;
      if (options.isStale()) throw new StaleLoadError(`Stale ${options.label} load`);
      const delay = retryBaseDelay(attempt) + Math.min(249, Math.floor(random() * 250));
      console.warn(`[MainApp] Failed to load ${options.label}; retrying.`, {
        attempt: attempt + 1,
        nextAttempt: attempt + 2,
        delay,
        error,
      });
      await sleep(delay);
      if (options.isStale()) throw new StaleLoadError(`Stale ${options.label} load`);
    }
  }
}
