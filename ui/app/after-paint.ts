/**
 * Work that should not compete with the first screen: `afterFirstPaint` runs
 * a task once the page has painted its first content (or after a time limit,
 * for a page that is not painting, such as one in a hidden window), when the
 * main thread is next idle.
 */

export interface PaintWatch {
  /** Calls `painted` once the first contentful paint has happened (at once when it has). */
  observePaint: (painted: () => void) => (() => void) | null;
  whenIdle: (run: () => void) => void;
  setTimer: (run: () => void, ms: number) => void;
}

export const FIRST_PAINT_WAIT_LIMIT_MS = 3000;

/** Runs `run` when the main thread is idle (a short timer where there is no idle callback). */
export function whenIdle(run: () => void): void {
  if (typeof window.requestIdleCallback === "function") window.requestIdleCallback(() => run(), { timeout: 1000 });
  else window.setTimeout(run, 50);
}

function observeFirstPaint(painted: () => void): (() => void) | null {
  if (typeof PerformanceObserver === "undefined" || !PerformanceObserver.supportedEntryTypes?.includes("paint")) return null;
  const observer = new PerformanceObserver((list) => {
    if (list.getEntries().some((entry) => entry.name === "first-contentful-paint")) painted();
  });
  observer.observe({ type: "paint", buffered: true });
  return () => observer.disconnect();
}

export const pagePaintWatch: PaintWatch = {
  observePaint: observeFirstPaint,
  whenIdle,
  setTimer: (run, ms) => window.setTimeout(run, ms),
};

export function afterFirstPaint(run: () => void, watch: PaintWatch = pagePaintWatch): void {
  let done = false;
  let stopObserving: (() => void) | null = null;
  const start = () => {
    if (done) return;
    done = true;
    stopObserving?.();
    watch.whenIdle(run);
  };
  stopObserving = watch.observePaint(start);
  if (done) stopObserving?.();
  watch.setTimer(start, FIRST_PAINT_WAIT_LIMIT_MS);
}
