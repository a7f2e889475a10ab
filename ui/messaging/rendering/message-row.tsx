/**
 * One message of a timeline: header (avatar, name, time, state marks), body
 * (blocks or text), attachments, reactions, thread summary and marks. The row
 * prefers its live record in the `ChannelStore`, so socket changes show without
 * the list drawing again.
 */
import { memo, useCallback, type ReactNode } from "react";
import { Bookmark, Phone, Pin, Video } from "lucide-react";
import { cn } from "../../components/cn";
import { InlineMessageEditor } from "../composer/inline-editor";
import { MessageAttachments } from "../attachments/message-attachments";
import { ReactionChips } from "../reactions/reaction-chips";
import { useMessage } from "../store/use-channel-store";
import type { Attachment, Message } from "../store/types";
import { appMark } from "./app-logos";
import { AuthorAvatar } from "./author-avatar";
import { APP_MESSAGE_COLORS, appInitials, appName, avatarColors, personInitials, personName } from "./authors";
import { runBlockAction } from "./block-actions";
import { BlockKit, type BlockActionHandler } from "./block-kit";
import type { CallEvent } from "./call-events";
import { drawableTime } from "./grouping";
import { MessageText } from "./message-text";
import { useAuthor } from "./use-author";

export interface MessageRowProps {
  /** The record as the list holds it; the live store record wins when there is one. */
  message: Message;
  showHeader: boolean;
  callEvent?: CallEvent | null;
  callEnded?: boolean;
  callDurationLabel?: string | null;
  hasPaginationBoundary?: boolean;
  isPinned?: boolean;
  isBookmarked?: boolean;
  currentUserId: string | null;
  channelId: string | null;
  token: string | null;
  /** Draws optimistic rows at 60 % opacity. */
  dimOptimistic?: boolean;
  /**
   * Handlers are read when called; pass stable ones (useCallback), because the
   * row draws again only when its data changes.
   */
  onRetry?: (messageId: string) => void;
  onOpenProfile?: (userId: string) => void;
  onOpenThread?: (messageId: string, text: string) => void;
  onToggleReaction?: (messageId: string, emoji: string) => void;
  /** A pick from the reaction picker (always adds). */
  onAddReaction?: (messageId: string, emoji: string) => void;
  /** Block button actions; the default sends a poll vote and applies the answer. */
  onBlockAction?: (messageId: string, actionId: string, value: string) => Promise<void>;
  /** The hover toolbar's buttons for this message. */
  actions?: (message: Message) => ReactNode;
  /** Draws the attachments; without it each is drawn by its kind (image, video, audio, file). */
  renderAttachments?: (attachments: Attachment[], message: Message) => ReactNode;
  /** Edit mode: the body becomes an inline editor with Save and Cancel. */
  editing?: boolean;
  onSaveEdit?: (messageId: string, html: string) => Promise<void>;
  onCancelEdit?: (messageId: string) => void;
}

const timeFormat = new Intl.DateTimeFormat(undefined, { hour: "2-digit", minute: "2-digit" });

export function formatMessageTime(timestamp: number): string {
  return timeFormat.format(new Date(drawableTime(timestamp)));
}

function ThreadSummary({ message, currentUserId, token, onOpen }: { message: Message; currentUserId: string | null; token: string | null; onOpen?: () => void }) {
  if (message.threadCount <= 0) return null;
  return (
    <button
      type="button"
      onClick={onOpen}
      className="mt-1 inline-flex items-center gap-2 rounded-md px-1 py-0.5 text-xs hover:bg-muted"
      data-thread-summary=""
    >
      <span className="flex -space-x-1">
        {message.threadParticipantIds.slice(0, 3).map((userId) => (
          <ParticipantAvatar key={userId} userId={userId} currentUserId={currentUserId} token={token} />
        ))}
      </span>
      <span className="font-semibold text-accent">
        {message.threadCount} {message.threadCount === 1 ? "reply" : "replies"}
      </span>
      <span className="text-muted-foreground">View thread</span>
      {message.threadLastReplyAt !== undefined && (
        <span className="text-muted-foreground" data-last-reply="">
          · Last reply {lastReplyLabel(message.threadLastReplyAt)}
        </span>
      )}
    </button>
  );
}

const dayAndTime = new Intl.DateTimeFormat(undefined, { month: "short", day: "numeric", hour: "2-digit", minute: "2-digit" });

/** "today at 14:05", or the day and time for older replies. */
export function lastReplyLabel(at: number, now: number = Date.now()): string {
  const when = new Date(at);
  if (when.toDateString() === new Date(now).toDateString()) return `today at ${formatMessageTime(at)}`;
  return dayAndTime.format(when);
}

function ParticipantAvatar({ userId, currentUserId, token }: { userId: string; currentUserId: string | null; token: string | null }) {
  const user = useAuthor(userId, token);
  return <AuthorAvatar size="xs" initials={personInitials(userId, user)} colors={avatarColors(userId, currentUserId)} className="ring-2 ring-background" />;
}

function CallRow({ message, event, callEnded, callDurationLabel }: { message: Message; event: CallEvent; callEnded: boolean; callDurationLabel: string | null }) {
  if (event.type !== "started" && event.type !== "ended") return null;
  const title = event.type === "started" ? (event.kind === "video" ? "Video call" : "Audio call") : "Call";
  const Icon = event.type === "started" && event.kind === "video" ? Video : Phone;
  const ended = callEnded || event.type === "ended";
  return (
    <div id={`message-${message.id}`} data-message-id={message.id} data-call-row="" className="flex items-center gap-2 px-5 py-1.5 text-sm">
      <span className="inline-flex size-7 items-center justify-center rounded-full bg-muted text-muted-foreground">
        <Icon className="size-3.5" aria-hidden />
      </span>
      <span className="font-medium">{title}</span>
      {event.type === "started" && <span className="rounded bg-success-soft px-1.5 text-xs text-success">Started</span>}
      {ended && <span className="rounded bg-muted px-1.5 text-xs text-muted-foreground">Ended</span>}
      {callDurationLabel && <span className="text-xs text-muted-foreground">{callDurationLabel}</span>}
      <span className="text-xs text-muted-foreground">{formatMessageTime(message.timestamp)}</span>
    </div>
  );
}

function MessageRowView(props: MessageRowProps) {
  const live = useMessage(props.message.id);
  // The store's record holds the live values; the client-only marks come from whichever is newer.
  const message: Message = live ?? props.message;
  const { currentUserId, token, showHeader, onOpenProfile, onRetry, onOpenThread, onToggleReaction, onBlockAction } = props;
  const isApp = message.isBot;
  const author = useAuthor(isApp ? "" : message.userId, token);

  const blockAction: BlockActionHandler = useCallback(
    (actionId, value) => (onBlockAction ? onBlockAction(message.id, actionId, value) : runBlockAction(message.id, token, actionId, value)),
    [onBlockAction, message.id, token],
  );

  if (message.deleted) {
    return (
      <div id={`message-${message.id}`} data-message-id={message.id} className="px-5 py-1 text-sm italic text-muted-foreground">
        [Message deleted]
      </div>
    );
  }

  if (props.callEvent) {
    return <CallRow message={message} event={props.callEvent} callEnded={props.callEnded ?? false} callDurationLabel={props.callDurationLabel ?? null} />;
  }

  const name = isApp ? appName(message.botName) : personName(message.userId, currentUserId, author);
  const mark = isApp ? appMark(message.botName) : null;
  const initials = isApp ? appInitials(message.botName) : personInitials(message.userId, author);
  const colors = isApp ? APP_MESSAGE_COLORS : avatarColors(message.userId, currentUserId);
  const failed = message._failed === true;
  const optimistic = message._optimistic === true;
  const time = formatMessageTime(message.timestamp);
  const canOpenProfile = !isApp && Boolean(message.userId) && Boolean(onOpenProfile);
  const openProfile = () => {
    if (canOpenProfile) onOpenProfile?.(message.userId);
  };
  const hasBlocks = Array.isArray(message.blocks) && message.blocks.length > 0;

  const retry = failed && onRetry && (
    <>
      <span className="text-xs text-destructive" title={message._error}>
        (failed to send)
      </span>
      <button type="button" className="text-xs font-medium text-destructive underline underline-offset-2" onClick={() => onRetry(message.id)}>
        Retry
      </button>
    </>
  );

  return (
    <div
      id={`message-${message.id}`}
      data-message-id={message.id}
      data-failed={failed || undefined}
      className={cn(
        "group relative flex gap-3 px-5 hover:bg-muted/40",
        showHeader ? "pt-2 pb-0.5" : "py-0.5",
        optimistic && "message-optimistic",
        optimistic && props.dimOptimistic && "opacity-60",
        failed && "border-l-2 border-destructive bg-destructive-soft/60",
      )}
    >
      <div className="w-9 shrink-0">
        {showHeader ? (
          canOpenProfile ? (
            <button type="button" onClick={openProfile} aria-label={`Open ${name}'s profile`} className="rounded-lg">
              <AuthorAvatar initials={initials} colors={colors} />
            </button>
          ) : (
            <AuthorAvatar initials={initials} colors={colors} mark={mark} imageUrl={isApp ? message.botAvatarUrl : null} />
          )
        ) : (
          <span className="invisible block pt-1 text-right text-[10px] tabular-nums text-muted-foreground group-hover:visible">{time}</span>
        )}
      </div>
      <div className="min-w-0 flex-1">
        {showHeader && (
          <div className="flex flex-wrap items-baseline gap-x-2">
            {canOpenProfile ? (
              <button type="button" onClick={openProfile} className="text-[0.9375rem] font-semibold hover:underline" data-author="">
                {name}
              </button>
            ) : (
              <span className="text-[0.9375rem] font-semibold" data-author="">
                {name}
              </span>
            )}
            {isApp && <span className="rounded bg-muted px-1 text-[10px] font-semibold uppercase text-muted-foreground">App</span>}
            <time className="text-xs tabular-nums text-muted-foreground" dateTime={new Date(drawableTime(message.timestamp)).toISOString()}>
              {time}
            </time>
            {retry}
            {message.edited && !optimistic && !failed && <span className="text-xs text-muted-foreground">(edited)</span>}
          </div>
        )}
        {props.editing ? (
          <InlineMessageEditor
            initialHtml={message.text}
            onSave={(html) => props.onSaveEdit?.(message.id, html) ?? Promise.resolve()}
            onCancel={() => props.onCancelEdit?.(message.id)}
          />
        ) : hasBlocks ? (
          <BlockKit blocks={message.blocks} pollData={message.pollData} currentUserId={currentUserId} onAction={blockAction} />
        ) : (
          <MessageText text={message.text} onOpenProfile={onOpenProfile} />
        )}
        {!showHeader && retry && <div className="flex items-center gap-2">{retry}</div>}
        {message.attachments.length > 0 && (
          <div className={cn("mt-1", message.attachments.length > 1 && "flex flex-wrap gap-2")}>
            {props.renderAttachments ? props.renderAttachments(message.attachments, message) : <MessageAttachments attachments={message.attachments} />}
          </div>
        )}
        <ReactionChips
          messageId={message.id}
          reactions={message.reactions}
          currentUserId={currentUserId}
          token={token}
          onToggle={onToggleReaction ? (emoji) => onToggleReaction(message.id, emoji) : undefined}
          onAdd={props.onAddReaction ? (emoji) => props.onAddReaction?.(message.id, emoji) : undefined}
        />
        <ThreadSummary message={message} currentUserId={currentUserId} token={token} onOpen={onOpenThread ? () => onOpenThread(message.id, message.text) : undefined} />
        {(props.isPinned || props.isBookmarked) && (
          <div className="mt-0.5 flex items-center gap-2 text-[11px] text-muted-foreground">
            {props.isPinned && (
              <span className="inline-flex items-center gap-1" data-pinned="">
                <Pin className="size-3" aria-hidden /> Pinned
              </span>
            )}
            {props.isBookmarked && (
              <span className="inline-flex items-center gap-1" data-bookmarked="">
                <Bookmark className="size-3" aria-hidden /> Saved
              </span>
            )}
          </div>
        )}
      </div>
      {props.actions && !props.editing && (
        <div className="pointer-events-none absolute -top-3 right-4 opacity-0 transition-opacity group-hover:pointer-events-auto group-hover:opacity-100 focus-within:pointer-events-auto focus-within:opacity-100">
          {props.actions(message)}
        </div>
      )}
    </div>
  );
}

/** The inputs whose change draws the row again; its own store record is watched separately. */
export function sameRowInputs(a: MessageRowProps, b: MessageRowProps): boolean {
  const x = a.message;
  const y = b.message;
  return (
    x.id === y.id &&
    x.text === y.text &&
    x.timestamp === y.timestamp &&
    x.edited === y.edited &&
    x.deleted === y.deleted &&
    x._optimistic === y._optimistic &&
    x._failed === y._failed &&
    x._error === y._error &&
    x.attachments.length === y.attachments.length &&
    x.blocks === y.blocks &&
    x.isBot === y.isBot &&
    x.botName === y.botName &&
    x.botAvatarUrl === y.botAvatarUrl &&
    x.pollData === y.pollData &&
    a.callEvent?.type === b.callEvent?.type &&
    a.callEnded === b.callEnded &&
    a.callDurationLabel === b.callDurationLabel &&
    a.isPinned === b.isPinned &&
    a.isBookmarked === b.isBookmarked &&
    a.dimOptimistic === b.dimOptimistic &&
    a.currentUserId === b.currentUserId &&
    a.showHeader === b.showHeader &&
    a.channelId === b.channelId &&
    a.token === b.token &&
    a.editing === b.editing &&
    a.hasPaginationBoundary === b.hasPaginationBoundary
  );
}

export const MessageRow = memo(MessageRowView, sameRowInputs);
