/**
 * `ChatArea`: the main panel of a channel or direct message. A header, the
 * scrolling timeline of the open channel from the `ChannelStore` (skeleton,
 * error, intro, paging sentinel, day groups) and the composer below.
 */
import { memo, useCallback, useMemo, useState, type KeyboardEvent, type ReactNode } from "react";
import { useShallow } from "zustand/react/shallow";
import { Hash } from "lucide-react";
import { Alert } from "../../components/alert";
import { ConfirmDialog } from "../../components/confirm-dialog";
import { Spinner } from "../../components/spinner";
import type { Channel } from "../chat-api/wire";
import { openProfile } from "../profile";
import { DaySeparator } from "../rendering/day-separator";
import { buildTimeline, type DayGroup, type Timeline, type TimelineInput, type TimelineRow } from "../rendering/grouping";
import { MessageRow } from "../rendering/message-row";
import type { Message } from "../store";
import { useChannelStore } from "../store/use-channel-store";
import type { SendingFlows } from "../sending/sending-flows";
import { isEditableBy } from "../sending/last-own-message";
import { ChannelHeader } from "./channel-header";
import { channelCallSlots } from "./call-slots";
import { channelTitle, introLine } from "./channel-title";
import type { HeaderMemberRecord } from "./header-members";
import { MessageActions } from "./message-actions";
import { openThread, ThreadButton } from "../threads";
import { ComposerSkeleton, TimelineSkeleton } from "./timeline-skeleton";
import { useTimelineScroll } from "./use-timeline-scroll";
import { ChannelMarksActions, useTimelineMarks } from "../pins";
import { layoutSelector, NO_MESSAGES, rowReactionHandlers, type RowReactionHandlers } from "../reactions";
import { errorMessage } from "../../shared/error-message";

export interface ChatAreaProps {
  channel: Channel;
  token: string | null;
  currentUserId: string | null;
  members: readonly HeaderMemberRecord[];
  flows: Pick<SendingFlows, "retry" | "edit" | "remove">;
  /** The message in edit mode, owned by the pane so the composer can start an edit. */
  editingId: string | null;
  onEditingChange(id: string | null): void;
  composer: ReactNode;
}

interface RowHandlers {
  currentUserId: string | null;
  channelId: string;
  token: string | null;
  editingId: string | null;
  onRetry(id: string): void;
  onSaveEdit(id: string, html: string): Promise<void>;
  onCancelEdit(): void;
  onOpenThread(messageId: string, text: string): void;
  actions(message: Message): ReactNode;
  reactions: RowReactionHandlers;
}

const Row = memo(function Row({ row, handlers }: { row: TimelineRow; handlers: RowHandlers }) {
  return (
    <div data-row={row.message.id}>
      {row.hasPaginationBoundary && (
        <div className="my-2 flex items-center gap-3 px-5" role="separator" data-pagination-boundary="">
          <div className="h-px flex-1 bg-accent/30" />
          <span className="text-[11px] font-semibold uppercase tracking-wide text-accent">Older messages</span>
          <div className="h-px flex-1 bg-accent/30" />
        </div>
      )}
      <MessageRow
        message={row.message}
        showHeader={row.showHeader}
        callEvent={row.callEvent}
        callEnded={row.callEnded}
        callDurationLabel={row.callDurationLabel}
        hasPaginationBoundary={row.hasPaginationBoundary}
        isPinned={row.isPinned}
        isBookmarked={row.isBookmarked}
        currentUserId={handlers.currentUserId}
        channelId={handlers.channelId}
        token={handlers.token}
        dimOptimistic
        onRetry={handlers.onRetry}
        onOpenProfile={openProfile}
        onOpenThread={handlers.onOpenThread}
        onToggleReaction={handlers.reactions.onToggle}
        onAddReaction={handlers.reactions.onAdd}
        actions={handlers.actions}
        editing={handlers.editingId === row.message.id}
        onSaveEdit={handlers.onSaveEdit}
        onCancelEdit={handlers.onCancelEdit}
      />
    </div>
  );
});

const DaySection = memo(function DaySection({ group, handlers }: { group: DayGroup; handlers: RowHandlers }) {
  return (
    <section data-day={group.day}>
      <DaySeparator day={group.day} />
      {group.rows.map((row) => (
        <Row key={row.message.id} row={row} handlers={handlers} />
      ))}
    </section>
  );
});

function ChannelIntro({ channel }: { channel: Channel }) {
  return (
    <div className="px-5 pb-4 pt-10" data-channel-intro="">
      <div className="mb-3 flex size-14 items-center justify-center rounded-2xl bg-muted text-muted-foreground">
        {channel.is_dm ? <span className="text-xl font-semibold">@</span> : <Hash className="size-7" aria-hidden />}
      </div>
      <h2 className="text-2xl font-bold tracking-tight">{channel.is_dm ? channelTitle(channel) : `#${channel.name}`}</h2>
      <p className="mt-1 text-sm text-muted-foreground">{introLine(channel)}</p>
    </div>
  );
}

/** Lays out timelines one after another, appending to the previous layout when it can. */
function incrementalTimeline(): (input: TimelineInput) => Timeline {
  let previous: Timeline | null = null;
  return (input) => {
    previous = buildTimeline(input, previous);
    return previous;
  };
}

export function ChatArea({ channel, token, currentUserId, members, flows, editingId, onEditingChange, composer }: ChatAreaProps) {
  // Reaction and thread-count changes redraw their rows only, not the view.
  const [selectLayout] = useState(layoutSelector);
  const store = useChannelStore(
    useShallow((s) => ({
      channelId: s.channelId,
      layoutMessages: selectLayout(s),
      loading: s.loading,
      loadingOlder: s.loadingOlder,
      hasMoreMessages: s.hasMoreMessages,
      error: s.error,
      loadOlderMessages: s.loadOlderMessages,
    })),
  );
  // Until the store has opened this channel, the view shows the first-load state.
  const isOpen = store.channelId === channel.id;
  const loading = !isOpen || store.loading;
  const messages = isOpen ? store.layoutMessages : NO_MESSAGES;

  const { containerRef, sentinelRef, boundaries, startIndex, onScroll, mountFrom } = useTimelineScroll({
    channelId: channel.id,
    messages,
    loading,
    loadingOlder: isOpen && store.loadingOlder,
    hasMoreMessages: store.hasMoreMessages,
    token,
    loadOlderMessages: store.loadOlderMessages,
  });

  const marks = useTimelineMarks({ channelId: channel.id, token, containerRef, mountFrom });
  const { pinnedIds, bookmarkedIds } = marks;
  const [layout] = useState(incrementalTimeline);
  const timeline = useMemo(
    () => layout({ messages: startIndex > 0 ? messages.slice(startIndex) : messages, paginationBoundaryIds: boundaries, pinnedIds, bookmarkedIds }),
    [layout, messages, startIndex, boundaries, pinnedIds, bookmarkedIds],
  );

  const [deleting, setDeleting] = useState<{ id: string; busy: boolean; error: string | null } | null>(null);

  const reactions = useMemo(() => rowReactionHandlers(channel.id, token), [channel.id, token]);
  const markToolbar = marks.toolbar;
  const handlers = useMemo<RowHandlers>(
    () => ({
      currentUserId,
      channelId: channel.id,
      token,
      editingId,
      onRetry: (id) => {
        flows.retry(id);
      },
      onSaveEdit: async (id, html) => {
        await flows.edit(channel.id, id, html);
        onEditingChange(null);
      },
      onCancelEdit: () => onEditingChange(null),
      onOpenThread: (messageId, text) => openThread({ channelId: channel.id, messageId, messageText: text }),
      reactions,
      actions: (message) =>
        message._optimistic || message._failed ? null : (
          <div className="flex items-center gap-1">
            {reactions.toolbar(message)}
            <div className="flex items-center rounded-lg border border-border bg-popover p-0.5 shadow-pop">
              <ThreadButton message={message} onOpen={(messageId, text) => openThread({ channelId: channel.id, messageId, messageText: text })} />
            </div>
            {currentUserId && message.userId === currentUserId && (
              <MessageActions
                message={message}
                editable={isEditableBy(message, currentUserId)}
                onEdit={(id) => onEditingChange(id)}
                onDelete={(id) => setDeleting({ id, busy: false, error: null })}
              />
            )}
            {markToolbar(message, currentUserId)}
          </div>
        ),
    }),
    [currentUserId, channel.id, token, editingId, flows, onEditingChange, reactions, markToolbar],
  );

  const confirmDelete = useCallback(async () => {
    if (!deleting) return;
    setDeleting({ ...deleting, busy: true, error: null });
    try {
      await flows.remove(channel.id, deleting.id);
      setDeleting(null);
    } catch (error) {
      const reason = errorMessage(error, "Failed to delete message");
      setDeleting({ ...deleting, busy: false, error: reason });
    }
  }, [deleting, flows, channel.id]);

  const onTimelineKeyDown = (event: KeyboardEvent) => {
    if (event.key === "Escape" && editingId) {
      event.preventDefault();
      onEditingChange(null);
    }
  };

  const title = channelTitle(channel);
  const error = isOpen ? store.error : null;

  return (
    <div className="flex min-h-0 min-w-0 flex-1 flex-col" data-chat-area={channel.id}>
      <ChannelHeader
        channel={channel}
        members={members}
        currentUserId={currentUserId}
        onOpenProfile={openProfile}
        extraActions={<ChannelMarksActions channelId={channel.id} token={token} currentUserId={currentUserId} onJump={marks.jump} />}
      />
      {channelCallSlots.banner && <channelCallSlots.banner channelId={channel.id} loading={loading} />}
      <div
        ref={containerRef}
        onScroll={onScroll}
        onKeyDown={onTimelineKeyDown}
        className="min-h-0 flex-1 overflow-y-auto pb-4"
        data-timeline-scroll=""
      >
        {loading ? (
          <TimelineSkeleton />
        ) : error ? (
          <div className="p-5">
            <Alert tone="destructive">Error: {error}</Alert>
          </div>
        ) : (
          <>
            <ChannelIntro channel={channel} />
            {store.loadingOlder && (
              <div className="flex items-center justify-center gap-2 py-2 text-xs text-muted-foreground" role="status">
                <Spinner className="size-3.5" />
                Loading older messages...
              </div>
            )}
            <div ref={sentinelRef} data-sentinel="top" className="h-px" aria-hidden />
            <div role="log" aria-live="polite" aria-label={channel.is_dm ? `Messages with ${title}` : `Messages in #${title}`}>
              {timeline.groups.map((group) => (
                <DaySection key={group.day} group={group} handlers={handlers} />
              ))}
            </div>
          </>
        )}
      </div>
      {loading ? <ComposerSkeleton /> : composer}
      <ConfirmDialog
        open={deleting !== null}
        title="Delete Message"
        description="Are you sure you want to delete this message? This action cannot be undone."
        confirmLabel="Delete"
        tone="destructive"
        busy={deleting?.busy ?? false}
        error={deleting?.error}
        onConfirm={() => void confirmDelete()}
        onClose={() => setDeleting(null)}
      />
    </div>
  );
}
