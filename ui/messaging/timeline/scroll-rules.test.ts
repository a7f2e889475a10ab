import { describe, expect, it } from "vitest";
import { scrollAction, type ScrollInputs } from "./scroll-rules";

const settled: ScrollInputs = {
  initialScrollDone: true,
  lastId: "9",
  lastSeenId: "9",
  count: 10,
  previousCount: 10,
  loading: false,
  loadingOlder: false,
  restorePending: false,
  distanceFromBottom: 900,
};

describe("scrollAction", () => {
  it.each<[string, Partial<ScrollInputs>, ReturnType<typeof scrollAction>]>([
    ["first messages of a channel", { initialScrollDone: false, lastSeenId: null }, "initial"],
    ["channel still empty", { initialScrollDone: false, count: 0, lastId: null, lastSeenId: null }, null],
    ["a new last message while reading history", { lastId: "10", count: 11 }, "smooth"],
    ["an optimistic message confirmed under its id", { lastId: "11", lastSeenId: "temp-x" }, "smooth"],
    ["a new message while an older page loads", { lastId: "10", count: 11, loadingOlder: true }, null],
    ["a new message while the page's restore is pending", { lastId: "10", count: 11, restorePending: true }, null],
    ["an older page arrived far from the bottom", { count: 60 }, null],
    ["an older page arrived near the bottom", { count: 60, distanceFromBottom: 150 }, "jump"],
    ["a count change while the older page loads", { count: 60, distanceFromBottom: 10, loadingOlder: true }, null],
    ["a count change during the first load", { count: 60, distanceFromBottom: 10, loading: true }, null],
    ["a deletion near the bottom", { count: 9, distanceFromBottom: 40 }, "jump"],
    ["nothing changed near the bottom", { distanceFromBottom: 0 }, null],
  ])("%s", (_name, change, action) => {
    expect(scrollAction({ ...settled, ...change })).toBe(action);
  });
});
