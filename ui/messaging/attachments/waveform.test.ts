import { describe, expect, it } from "vitest";
import { BAR_COUNT, firstBarX, formatClock, isPlayedBar, isSameOrigin, liveHeights, seekFraction, stillHeights, STILL_PATTERN, timeLabel, toggledVolume, waveColors } from "./waveform";

describe("bar heights", () => {
  it("the still waveform follows the 48-step pattern", () => {
    expect(STILL_PATTERN).toHaveLength(BAR_COUNT);
    const heights = stillHeights(40);
    expect(heights).toHaveLength(48);
    expect(heights[0]).toBeCloseTo(3 + 0.55 * 40 * 0.3);
    expect(heights[5]).toBeCloseTo(3 + 0.55 * 40 * 0.8);
    expect(heights[47]).toBeCloseTo(3 + 0.55 * 40 * 0.7);
  });

  it("live bars read bin floor(i / 48 × bins), at least 3 px high", () => {
    // 128 bins (FFT size 256): bar i reads bin floor(i × 128 / 48).
    // Bar 1 reads bin 2; bar 47 reads bin 125.
    const bins = new Uint8Array(128);
    bins[2] = 255;
    bins[125] = 128;
    const heights = liveHeights(bins, 40);
    expect(heights[1]).toBeCloseTo(0.9 * 40); // bin 2 at full scale
    expect(heights[47]).toBeCloseTo(Math.pow(128 / 255, 0.7) * 0.9 * 40);
    expect(heights[0]).toBe(3);
    expect(heights[10]).toBe(3);
  });
});

describe("layout and colours", () => {
  it.each([
    [261, 0],
    [300, 19.5],
    [200, -30.5],
  ])("48 bars of 2.5 px with 3 px gaps sit centred in %d px from x = %d", (width, x) => {
    expect(firstBarX(width)).toBeCloseTo(x);
  });

  it.each([
    [0, 0, false],
    [0.5, 23, true],
    [0.5, 24, false],
    [1, 47, true],
  ])("at %d played, bar %d played: %s", (fraction, bar, played) => {
    expect(isPlayedBar(bar, fraction)).toBe(played);
  });

  it.each([
    [false, "hsl(24, 79%, 52%)", "hsla(24, 30%, 40%, 0.22)"],
    [true, "hsl(36, 50%, 78%)", "hsla(36, 30%, 70%, 0.32)"],
  ])("dark %s draws %s over %s", (dark, played, unplayed) => {
    expect(waveColors(dark)).toEqual({ played, unplayed });
  });
});

describe("the time label", () => {
  it.each([
    [0, "0:00"],
    [9.99, "0:09"],
    [65, "1:05"],
    [600, "10:00"],
    [Number.NaN, "0:00"],
  ])("%d s read %s", (seconds, text) => {
    expect(formatClock(seconds)).toBe(text);
  });

  it.each([
    ["the duration before playing", { currentTime: 0, duration: 83, playing: false }, "1:23"],
    ["0:00 while the duration is unknown", { currentTime: 0, duration: Number.NaN, playing: false }, "0:00"],
    ["0:00 for a stream without an end", { currentTime: 0, duration: Number.POSITIVE_INFINITY, playing: false }, "0:00"],
    ["the position while playing", { currentTime: 0, duration: 83, playing: true }, "0:00"],
    ["the position once moved, paused", { currentTime: 12.4, duration: 83, playing: false }, "0:12"],
  ])("shows %s", (_case, input, text) => {
    expect(timeLabel(input)).toBe(text);
  });
});

describe("seeking and volume", () => {
  it.each([
    [50, 200, 0.25],
    [-5, 200, 0],
    [260, 200, 1],
    [10, 0, 0],
  ])("a click %d px into %d px seeks to %d", (x, width, fraction) => {
    expect(seekFraction(x, width)).toBe(fraction);
  });

  it.each([
    ["mutes", 0.8, 0.8, 0],
    ["unmutes to the last volume", 0, 0.6, 0.6],
    ["unmutes to half when the last volume was 0", 0, 0, 0.5],
  ])("%s", (_case, volume, last, next) => {
    expect(toggledVolume(volume, last)).toBe(next);
  });
});

describe("isSameOrigin", () => {
  it.each([
    ["/cdn/k1", true],
    ["http://127.0.0.1:8788/cdn/k1", true],
    ["http://127.0.0.1:8787/cdn/k1", false],
    ["orbisk://localhost/x", false],
    ["http://[bad", false],
  ])("%s from http://127.0.0.1:8788: %s", (url, same) => {
    expect(isSameOrigin(url, "http://127.0.0.1:8788")).toBe(same);
  });
});
