/**
 * The timeline's shape: call folding, then day groups by UTC date, then which
 * rows show the author header. Appending one message reuses every earlier
 * group and row object, so only the new row renders.
 */
import type { Message } from "../store/types";
import { foldCallEvents, classifyCallEvent, type CallEvent } from "./call-events";

/** A row folds under the previous header when posted at most this long after it. */
export const HEADER_GAP_MS = 300_000;
const DAY_MS = 86_400_000;

export interface TimelineRow {
  message: Message;
  showHeader: boolean;
  callEvent: CallEvent | null;
  callEnded: boolean;
  callDurationLabel: string | null;
  hasPaginationBoundary: boolean;
  isPinned: boolean;
  isBookmarked: boolean;
}

export interface DayGroup {
  /** Days since the epoch of the group's UTC date. */
  day: number;
  rows: TimelineRow[];
}

export interface TimelineInput {
  messages: readonly Message[];
  /** Ids of rows that start a page loaded by scrolling back. */
  paginationBoundaryIds?: ReadonlySet<string>;
  pinnedIds?: ReadonlySet<string>;
  bookmarkedIds?: ReadonlySet<string>;
}

export interface Timeline {
  input: TimelineInput;
  groups: DayGroup[];
}

const EMPTY: ReadonlySet<string> = new Set();

/** A time that dates can hold; anything else counts as the epoch, so one bad record never breaks the list. */
export function drawableTime(timestamp: number): number {
  return Number.isFinite(timestamp) && Math.abs(timestamp) <= 8.64e15 ? timestamp : 0;
}

/** The UTC calendar day of a time, as days since the epoch. */
export function utcDay(timestamp: number): number {
  return Math.floor(drawableTime(timestamp) / DAY_MS);
}

function sameAuthor(a: Message, b: Message): boolean {
  return a.userId === b.userId && a.isBot === b.isBot && (a.botName ?? null) === (b.botName ?? null);
}

/** Whether a row shows the author header, given the row before it in its day group. */
export function needsHeader(previous: Message | null, message: Message): boolean {
  if (!previous) return true;
  if (previous.deleted) return true;
  if (!sameAuthor(previous, message)) return true;
  return message.timestamp - previous.timestamp > HEADER_GAP_MS;
}

function sameSet(a: ReadonlySet<string> | undefined, b: ReadonlySet<string> | undefined): boolean {
  const left = a ?? EMPTY;
  const right = b ?? EMPTY;
  if (left === right) return true;
  if (left.size !== right.size) return false;
  for (const id of left) if (!right.has(id)) return false;
  return true;
}

function rowOf(
  input: TimelineInput,
  folded: { message: Message; callEvent: CallEvent | null; callEnded: boolean; callDurationLabel: string | null },
  showHeader: boolean,
): TimelineRow {
  const id = folded.message.id;
  return {
    message: folded.message,
    showHeader,
    callEvent: folded.callEvent,
    callEnded: folded.callEnded,
    callDurationLabel: folded.callDurationLabel,
    hasPaginationBoundary: (input.paginationBoundaryIds ?? EMPTY).has(id),
    isPinned: (input.pinnedIds ?? EMPTY).has(id),
    isBookmarked: (input.bookmarkedIds ?? EMPTY).has(id),
  };
}

function groupAll(input: TimelineInput): DayGroup[] {
  const groups: DayGroup[] = [];
  let current: DayGroup | null = null;
  for (const folded of foldCallEvents(input.messages)) {
    const day = utcDay(folded.message.timestamp);
    if (!current || current.day !== day) {
      current = { day, rows: [] };
      groups.push(current);
    }
    const previous = current.rows[current.rows.length - 1]?.message ?? null;
    current.rows.push(rowOf(input, folded, needsHeader(previous, folded.message)));
  }
  return groups;
}

/** Whether `next` is `previous` plus one message at the end, with nothing else changed. */
function isSingleAppend(previous: TimelineInput, next: TimelineInput): boolean {
  const before = previous.messages;
  const after = next.messages;
  if (after.length !== before.length + 1) return false;
  for (let i = 0; i < before.length; i += 1) if (before[i] !== after[i]) return false;
  return (
    sameSet(previous.paginationBoundaryIds, next.paginationBoundaryIds) &&
    sameSet(previous.pinnedIds, next.pinnedIds) &&
    sameSet(previous.bookmarkedIds, next.bookmarkedIds)
  );
}

/** Lays out the timeline, appending to `previous` when only one message was added at the end. */
export function buildTimeline(input: TimelineInput, previous?: Timeline | null): Timeline {
  if (previous && previous.groups.length > 0 && isSingleAppend(previous.input, input)) {
    const message = input.messages[input.messages.length - 1];
    const groups = previous.groups.slice();
    const last = groups[groups.length - 1];
    // A call event may fold into an earlier row, which an append cannot express.
    const event = !message || message.deleted ? null : classifyCallEvent(message.text);
    if (message && last && !event) {
      const day = utcDay(message.timestamp);
      const folded = { message, callEvent: null, callEnded: false, callDurationLabel: null };
      if (last.day === day) {
        const prior = last.rows[last.rows.length - 1]?.message ?? null;
        groups[groups.length - 1] = { day, rows: [...last.rows, rowOf(input, folded, needsHeader(prior, message))] };
      } else {
        groups.push({ day, rows: [rowOf(input, folded, true)] });
      }
      return { input, groups };
    }
  }
  return { input, groups: groupAll(input) };
}

const monthDay = new Intl.DateTimeFormat("en-US", { month: "long", day: "numeric", timeZone: "UTC" });
const monthDayYear = new Intl.DateTimeFormat("en-US", { month: "long", day: "numeric", year: "numeric", timeZone: "UTC" });

/** The separator label of a UTC day: "Today", "Yesterday", "March 5" or "March 5, 2024". */
export function dayLabel(day: number, now: number = Date.now()): string {
  const today = utcDay(now);
  if (day === today) return "Today";
  if (day === today - 1) return "Yesterday";
  const date = new Date(day * DAY_MS);
  return date.getUTCFullYear() === new Date(now).getUTCFullYear() ? monthDay.format(date) : monthDayYear.format(date);
}
