import { describe, expect, it } from "vitest";
import type { Channel } from "../chat-api/wire";
import { adjacentChannel, adjacentUnread, badgeCount, readsOnArrival, totalUnread, unreadCountOf, windowTitle } from "./unread-model";

const channel = (id: string, unread_count?: unknown): Channel =>
  ({ id, name: id, is_dm: false, is_public: true, org_id: "o", created_at: "", unread_count }) as Channel;

describe("unread counts as shown", () => {
  it.each([
    [5, 5],
    [0, 0],
    [-3, 0],
    ["7", 0],
    [Number.NaN, 0],
    [Number.POSITIVE_INFINITY, 0],
    [undefined, 0],
    [null, 0],
  ])("a count of %o shows %i", (count, shown) => {
    expect(unreadCountOf(channel("c", count))).toBe(shown);
  });

  it("hides the selected channel's badge and leaves it out of the total", () => {
    const list = [channel("a", 2), channel("b", 3), channel("c", -1), channel("d", "9")];
    expect(badgeCount(list[0] as Channel, "a")).toBe(0);
    expect(badgeCount(list[1] as Channel, "a")).toBe(3);
    expect(totalUnread(list, "a")).toBe(3);
    expect(totalUnread(list, null)).toBe(5);
  });

  it.each([
    [0, "Orbisk"],
    [3, "(3) Orbisk"],
  ])("a total of %i gives the title %s", (total, title) => {
    expect(windowTitle(total)).toBe(title);
  });
});

describe("moving between channels", () => {
  const order = ["a", "b", "c"];
  it.each([
    ["b", "next", "c"],
    ["b", "previous", "a"],
    ["c", "next", "a"],
    ["a", "previous", "c"],
    [null, "next", "a"],
    [null, "previous", "c"],
    ["gone", "next", "a"],
  ] as const)("from %s, %s goes to %s", (from, direction, to) => {
    expect(adjacentChannel(order, from, direction)).toBe(to);
  });

  it("has nowhere to go with one channel or none", () => {
    expect(adjacentChannel(["a"], "a", "next")).toBeNull();
    expect(adjacentChannel([], null, "next")).toBeNull();
  });

  const list = [channel("a", 1), channel("b"), channel("c", 0), channel("d", 4), channel("e", -2)];
  it.each([
    ["b", "next", "d"],
    ["b", "previous", "a"],
    ["d", "next", "a"],
    ["a", "previous", "d"],
    [null, "next", "a"],
    [null, "previous", "d"],
  ] as const)("from %s, the %s unread is %s", (from, direction, to) => {
    expect(adjacentUnread(list, from, direction)).toBe(to);
  });

  it("finds no unread when only the current channel has any", () => {
    expect(adjacentUnread([channel("a", 3), channel("b")], "a", "next")).toBeNull();
  });
});

describe("arrival of a message", () => {
  it.each([
    [true, true, true],
    [true, false, false],
    [false, true, false],
    [false, false, false],
  ])("selected=%s focused=%s reads it at once: %s", (selected, focused, reads) => {
    expect(readsOnArrival(selected, focused)).toBe(reads);
  });
});
