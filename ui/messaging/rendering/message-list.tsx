/**
 * The rows of a timeline: day separators and message rows, laid out by
 * `buildTimeline`. Appending one message reuses the earlier groups, so only the
 * new row draws.
 */
import { memo, useState, type ReactNode } from "react";
import type { Message } from "../store/types";
import { DaySeparator } from "./day-separator";
import { buildTimeline, type DayGroup, type Timeline, type TimelineInput } from "./grouping";
import { MessageRow, type MessageRowProps } from "./message-row";

/** The timeline layout, appended to incrementally while only one message arrives at the end. */
export function useTimeline(input: TimelineInput): Timeline {
  const [timeline, setTimeline] = useState<Timeline>(() => buildTimeline(input, null));
  const same =
    timeline.input.messages === input.messages &&
    timeline.input.pinnedIds === input.pinnedIds &&
    timeline.input.bookmarkedIds === input.bookmarkedIds &&
    timeline.input.paginationBoundaryIds === input.paginationBoundaryIds;
  if (same) return timeline;
  const next = buildTimeline(input, timeline);
  setTimeline(next);
  return next;
}

/** The row props shared by every message (handlers and session facts). */
export type SharedRowProps = Omit<
  MessageRowProps,
  "message" | "showHeader" | "callEvent" | "callEnded" | "callDurationLabel" | "hasPaginationBoundary" | "isPinned" | "isBookmarked" | "editing"
>;

export interface MessageListProps extends TimelineInput {
  row: SharedRowProps;
  /** The id of the message being edited, if any. */
  editingId?: string | null;
  /** Drawn before a row that starts an older page (for example a marker for scroll anchoring). */
  renderBoundary?: (message: Message) => ReactNode;
}

const DayGroupView = memo(function DayGroupView({
  group,
  row,
  editingId,
  renderBoundary,
}: {
  group: DayGroup;
  row: SharedRowProps;
  editingId: string | null;
  renderBoundary?: (message: Message) => ReactNode;
}) {
  return (
    <section data-day={group.day}>
      <DaySeparator day={group.day} />
      {group.rows.map((entry) => (
        <div key={entry.message.id}>
          {entry.hasPaginationBoundary && renderBoundary?.(entry.message)}
          <MessageRow
            {...row}
            message={entry.message}
            showHeader={entry.showHeader}
            callEvent={entry.callEvent}
            callEnded={entry.callEnded}
            callDurationLabel={entry.callDurationLabel}
            hasPaginationBoundary={entry.hasPaginationBoundary}
            isPinned={entry.isPinned}
            isBookmarked={entry.isBookmarked}
            editing={editingId === entry.message.id}
          />
        </div>
      ))}
    </section>
  );
});

export function MessageList({ row, editingId = null, renderBoundary, ...input }: MessageListProps) {
  const timeline = useTimeline(input);
  return (
    <div data-message-list="">
      {timeline.groups.map((group) => (
        <DayGroupView key={group.day} group={group} row={row} editingId={editingId} renderBoundary={renderBoundary} />
      ))}
    </div>
  );
}
