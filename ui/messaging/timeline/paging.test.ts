import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { initialWindowStart, olderPageAnchor, pageBlocker, restoredScrollTop, revealedWindowStart, SentinelDebounce, windowStartIndex } from "./paging";

describe("olderPageAnchor", () => {
  it.each([
    [[{ id: "a", messageSeq: 9 }, { id: "b", messageSeq: 4 }, { id: "c", messageSeq: 7 }], { id: "b", seq: 4 }],
    [[{ id: "temp-1" }, { id: "b", messageSeq: 12 }], { id: "b", seq: 12 }],
    [[{ id: "a", messageSeq: 0 }, { id: "b", messageSeq: -3 }, { id: "c" }], null],
    [[], null],
  ])("anchors %j at %j", (messages, anchor) => {
    expect(olderPageAnchor(messages)).toEqual(anchor);
  });
});

describe("restoredScrollTop", () => {
  it.each([
    [{ height: 2000, top: 0 }, 4500, 2500],
    [{ height: 2000, top: 120 }, 2000, 120],
    [{ height: 3000, top: 40 }, 3600, 640],
  ])("saved %j at height %i lands at %i", (saved, height, top) => {
    expect(restoredScrollTop(saved, height)).toBe(top);
  });
});

describe("pageBlocker", () => {
  it.each([
    [{ initialScrollDone: false, token: "t", messageCount: 3 }, "initial scroll pending"],
    [{ initialScrollDone: true, token: null, messageCount: 3 }, "no session"],
    [{ initialScrollDone: true, token: "t", messageCount: 0 }, "empty timeline"],
    [{ initialScrollDone: true, token: "t", messageCount: 3 }, null],
  ])("%j is blocked by %s", (gate, reason) => {
    expect(pageBlocker(gate)).toBe(reason);
  });
});

describe("SentinelDebounce", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.spyOn(console, "info").mockImplementation(() => undefined);
  });
  afterEach(() => vi.useRealTimers());

  it("fires once 300 ms after the last sighting", () => {
    const fire = vi.fn();
    const debounce = new SentinelDebounce(fire);
    debounce.sighted();
    vi.advanceTimersByTime(250);
    debounce.sighted();
    vi.advanceTimersByTime(299);
    expect(fire).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(fire).toHaveBeenCalledTimes(1);
    expect(debounce.pending).toBe(false);
    expect(console.info).toHaveBeenCalledWith("[InfiniteScroll] Sentinel visible, debouncing load...");
    expect(console.info).toHaveBeenCalledWith("[InfiniteScroll] Debounce complete, loading more...");
  });

  it("drops a pending load when cancelled", () => {
    const fire = vi.fn();
    const debounce = new SentinelDebounce(fire);
    debounce.sighted();
    debounce.cancel();
    vi.advanceTimersByTime(1000);
    expect(fire).not.toHaveBeenCalled();
  });
});

describe("mount window", () => {
  const list = (n: number) => Array.from({ length: n }, (_, i) => ({ id: `m${i}` }));

  it.each([
    [0, null],
    [50, null],
    [51, "m1"],
    [200, "m150"],
  ])("a channel of %i rows starts mounting at %s", (n, start) => {
    expect(initialWindowStart(list(n))).toBe(start);
  });

  it.each([
    [null, 0],
    ["m150", 150],
    ["gone", 0],
  ])("the window starting at %s begins at index %i", (start, index) => {
    expect(windowStartIndex(list(200), start)).toBe(index);
  });

  it.each([
    [150, "m100"],
    [50, null],
    [20, null],
  ])("revealing above index %i starts at %s", (index, start) => {
    expect(revealedWindowStart(list(200), index)).toBe(start);
  });
});
