import { describe, expect, it } from "vitest";
import * as Sync from "./sync-marks";

const marks = (entries: [string, Sync.SyncMark][] = []): Sync.SyncMarks => new Map(entries);
const at = (seq: number, live: boolean): Sync.SyncMarks => marks([["c", { seq, live }]]);

describe("sync marks", () => {
  it.each<[string, Sync.SyncMarks, (m: Sync.SyncMarks) => Sync.SyncMarks, Sync.SyncMark | undefined]>([
    // A snapshot starts (or moves forward) a frozen mark.
    ["a first snapshot", marks(), (m) => Sync.fromSnapshot(m, "c", 7), { seq: 7, live: false }],
    ["a snapshot of an empty channel", marks(), (m) => Sync.fromSnapshot(m, "c", 0), { seq: 0, live: false }],
    ["an older snapshot never moves it back", at(9, true), (m) => Sync.fromSnapshot(m, "c", 7), { seq: 9, live: false }],
    // Catch-up pages move it only when they start at or before it.
    ["a page from the mark", at(5, false), (m) => Sync.afterPage(m, "c", 5, 12), { seq: 12, live: false }],
    ["a page from before the mark", at(5, false), (m) => Sync.afterPage(m, "c", 2, 12), { seq: 12, live: false }],
    ["a page after a gap", at(5, false), (m) => Sync.afterPage(m, "c", 8, 12), { seq: 5, live: false }],
    ["a page ending before the mark", at(15, false), (m) => Sync.afterPage(m, "c", 2, 12), { seq: 15, live: false }],
    ["a page of an unknown channel", marks(), (m) => Sync.afterPage(m, "c", 0, 12), undefined],
    // Live events move it only while live.
    ["a live event while live", at(5, true), (m) => Sync.afterLiveEvent(m, "c", 9), { seq: 9, live: true }],
    ["a live event while frozen", at(5, false), (m) => Sync.afterLiveEvent(m, "c", 9), { seq: 5, live: false }],
    ["an older live event", at(5, true), (m) => Sync.afterLiveEvent(m, "c", 3), { seq: 5, live: true }],
    ["a live event of an unknown channel", marks(), (m) => Sync.afterLiveEvent(m, "c", 3), undefined],
    // Freezing and going live keep the number.
    ["freeze", at(5, true), (m) => Sync.freeze(m, "c"), { seq: 5, live: false }],
    ["go live", at(5, false), (m) => Sync.goLive(m, "c"), { seq: 5, live: true }],
    ["go live without a mark", marks(), (m) => Sync.goLive(m, "c"), undefined],
  ])("%s", (_name, start, change, expected) => {
    expect(change(start).get("c")).toEqual(expected);
  });

  it("answers the same map when nothing changed, so the store publishes nothing", () => {
    const start = at(5, false);
    expect(Sync.freeze(start, "c")).toBe(start);
    expect(Sync.afterLiveEvent(start, "c", 9)).toBe(start);
    expect(Sync.afterPage(start, "c", 8, 12)).toBe(start);
  });

  it("freezes every channel when another opens", () => {
    const start = marks([["a", { seq: 1, live: true }], ["b", { seq: 2, live: false }]]);
    expect([...Sync.freezeAll(start)]).toEqual([["a", { seq: 1, live: false }], ["b", { seq: 2, live: false }]]);
  });
});
