/**
 * The audio player's numbers: 48 bars, their heights (live from the analyser,
 * or a fixed pattern when there is none), where they sit, their colours, the
 * time label and the volume rules. Pure, so the canvas code only draws.
 */
export const BAR_COUNT = 48;
export const BAR_WIDTH = 2.5;
export const BAR_GAP = 3;
export const MIN_BAR_HEIGHT = 3;

/** Relative heights of the still waveform (no analyser, or paused). */
export const STILL_PATTERN: readonly number[] = [
  0.3, 0.5, 0.4, 0.7, 0.6, 0.8, 0.5, 0.4, 0.6, 0.7, 0.5, 0.8, 0.6, 0.4, 0.5, 0.7, 0.6, 0.4, 0.5, 0.6, 0.7, 0.5, 0.6, 0.8,
  0.6, 0.4, 0.5, 0.7, 0.5, 0.6, 0.4, 0.6, 0.7, 0.5, 0.8, 0.6, 0.4, 0.5, 0.6, 0.7, 0.5, 0.4, 0.6, 0.7, 0.5, 0.6, 0.4, 0.7,
];

export function stillHeights(canvasHeight: number): number[] {
  return Array.from({ length: BAR_COUNT }, (_, i) => MIN_BAR_HEIGHT + 0.55 * canvasHeight * (STILL_PATTERN[i % STILL_PATTERN.length] as number));
}

/** Bar i shows the frequency bin at floor(i / 48 × bins). */
export function liveHeights(bins: ArrayLike<number>, canvasHeight: number): number[] {
  return Array.from({ length: BAR_COUNT }, (_, i) => {
    const value = bins[Math.floor((i / BAR_COUNT) * bins.length)] ?? 0;
    return Math.max(MIN_BAR_HEIGHT, Math.pow(value / 255, 0.7) * 0.9 * canvasHeight);
  });
}

/** The left edge of the first bar, so the row of bars is centred in `width`. */
export function firstBarX(width: number): number {
  const total = BAR_COUNT * BAR_WIDTH + (BAR_COUNT - 1) * BAR_GAP;
  return (width - total) / 2;
}

/** Bars left of played-fraction × 48 are drawn as played. */
export function isPlayedBar(index: number, playedFraction: number): boolean {
  return index < playedFraction * BAR_COUNT;
}

export function waveColors(dark: boolean): { played: string; unplayed: string } {
  return dark
    ? { played: "hsl(36, 50%, 78%)", unplayed: "hsla(36, 30%, 70%, 0.32)" }
    : { played: "hsl(24, 79%, 52%)", unplayed: "hsla(24, 30%, 40%, 0.22)" };
}

/** Seconds as "m:ss". */
export function formatClock(seconds: number): string {
  const whole = Number.isFinite(seconds) && seconds > 0 ? Math.floor(seconds) : 0;
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, "0")}`;
}

export interface ClockInput {
  currentTime: number;
  /** NaN or Infinity while unknown. */
  duration: number;
  playing: boolean;
}

/** The current time while playing or once playback has moved, else the duration; "0:00" until it is known. */
export function timeLabel({ currentTime, duration, playing }: ClockInput): string {
  if (playing || currentTime > 0) return formatClock(currentTime);
  return Number.isFinite(duration) ? formatClock(duration) : "0:00";
}

/** The fraction of the track under a click `x` pixels into a waveform `width` wide. */
export function seekFraction(x: number, width: number): number {
  if (!(width > 0)) return 0;
  return Math.min(Math.max(x / width, 0), 1);
}

/** The volume after the mute button: muting keeps the last level; unmuting restores it, or 0.5 when it was 0. */
export function toggledVolume(volume: number, lastVolume: number): number {
  if (volume > 0) return 0;
  return lastVolume > 0 ? lastVolume : 0.5;
}

/** Whether a file is served from the page's own origin (only then may the analyser read it). */
export function isSameOrigin(url: string, pageOrigin: string): boolean {
  try {
    return new URL(url, pageOrigin).origin === pageOrigin;
  } catch {
    return false;
  }
}
