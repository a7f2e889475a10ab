import { describe, expect, it, vi } from "vitest";
import { afterFirstPaint, FIRST_PAINT_WAIT_LIMIT_MS, type PaintWatch } from "./after-paint";

/** A paint watch whose paint, idle moments and timer the test fires by hand. */
function manualWatch(observes: boolean) {
  let painted: (() => void) | null = null;
  let timer: (() => void) | null = null;
  const idle: Array<() => void> = [];
  const stop = vi.fn();
  const watch: PaintWatch = {
    observePaint: (callback) => {
      if (!observes) return null;
      painted = callback;
      return stop;
    },
    whenIdle: (run) => idle.push(run),
    setTimer: (run, ms) => {
      expect(ms).toBe(FIRST_PAINT_WAIT_LIMIT_MS);
      timer = run;
    },
  };
  return {
    watch,
    stop,
    paint: () => painted?.(),
    expire: () => timer?.(),
    idle: () => idle.splice(0).forEach((run) => run()),
  };
}

describe("work after the first paint", () => {
  it.each([
    ["the paint comes first", true, ["paint", "expire"]],
    ["the time limit comes first", true, ["expire", "paint"]],
    ["paint timing is not available", false, ["paint", "expire"]],
  ] as const)("%s: runs once, at the next idle moment", (_name, observes, events) => {
    const page = manualWatch(observes);
    const run = vi.fn();
    afterFirstPaint(run, page.watch);
    page.idle();
    expect(run).not.toHaveBeenCalled();
    for (const event of events) page[event]();
    expect(run).not.toHaveBeenCalled();
    page.idle();
    expect(run).toHaveBeenCalledTimes(1);
    if (observes) expect(page.stop).toHaveBeenCalled();
  });

  it("waits for the paint when the time limit has not passed", () => {
    const page = manualWatch(true);
    const run = vi.fn();
    afterFirstPaint(run, page.watch);
    page.idle();
    expect(run).not.toHaveBeenCalled();
    page.paint();
    page.idle();
    expect(run).toHaveBeenCalledTimes(1);
  });
});
