/**
 * One reply of the thread panel: avatar, name, time and state marks, the
 * body through the message text pipeline, attachments, reactions, and for the
 * author's own confirmed reply the edit and delete actions.
 */
import { memo } from "react";
import { Pencil, Trash2 } from "lucide-react";
import { cn } from "../../components/cn";
import { InlineMessageEditor } from "../composer";
import { MessageAttachments } from "../attachments";
import { AuthorAvatar } from "../rendering/author-avatar";
import { avatarColors, personInitials, personName } from "../rendering/authors";
import { drawableTime } from "../rendering/grouping";
import { formatMessageTime } from "../rendering/message-row";
import { MessageText } from "../rendering/message-text";
import { useAuthor } from "../rendering/use-author";
import type { ThreadReply } from "./thread-state";

export interface ReplyRowProps {
  reply: ThreadReply;
  currentUserId: string | null;
  token: string | null;
  editing: boolean;
  onOpenProfile(userId: string): void;
  onRetry(id: string): void;
  onStartEdit(id: string): void;
  onSaveEdit(id: string, html: string): Promise<void>;
  onCancelEdit(): void;
  onDelete(id: string): void;
}

const action =
  "inline-flex size-7 items-center justify-center rounded-md text-muted-foreground hover:bg-muted hover:text-foreground [&_svg]:size-3.5";

function ReplyRowView({ reply, currentUserId, token, editing, onOpenProfile, onRetry, onStartEdit, onSaveEdit, onCancelEdit, onDelete }: ReplyRowProps) {
  const looked = useAuthor(reply.author ? "" : reply.userId, token);
  if (reply.deleted) {
    return (
      <div data-reply-id={reply.id} className="px-4 py-1 text-sm italic text-muted-foreground">
        [Message deleted]
      </div>
    );
  }
  const author = reply.author ?? looked;
  const name = personName(reply.userId, currentUserId, author);
  const failed = reply._failed === true;
  const optimistic = reply._optimistic === true;
  const own = currentUserId !== null && reply.userId === currentUserId && !optimistic && !failed;
  const showReactions = reply.reactions.length > 0 && !optimistic && !failed;

  return (
    <div
      data-reply-id={reply.id}
      data-failed={failed || undefined}
      className={cn(
        "group relative flex gap-2.5 px-4 py-1.5 hover:bg-muted/40",
        optimistic && "opacity-60",
        failed && "border-l-2 border-destructive bg-destructive-soft/60",
      )}
    >
      <button type="button" onClick={() => onOpenProfile(reply.userId)} aria-label={`Open ${name}'s profile`} className="h-fit rounded-lg">
        <AuthorAvatar initials={personInitials(reply.userId, author)} colors={avatarColors(reply.userId, currentUserId)} />
      </button>
      <div className="min-w-0 flex-1">
        <div className="flex flex-wrap items-baseline gap-x-2">
          <button type="button" onClick={() => onOpenProfile(reply.userId)} className="text-sm font-semibold hover:underline" data-author="">
            {name}
          </button>
          <time className="text-xs tabular-nums text-muted-foreground" dateTime={new Date(drawableTime(reply.timestamp)).toISOString()}>
            {formatMessageTime(reply.timestamp)}
          </time>
          {failed && (
            <>
              <span className="text-xs text-destructive" title={reply._error}>
                (failed to send)
              </span>
              <button type="button" className="text-xs font-medium text-destructive underline underline-offset-2" onClick={() => onRetry(reply.id)}>
                Retry
              </button>
            </>
          )}
          {reply.edited && !optimistic && !failed && <span className="text-xs text-muted-foreground">(edited)</span>}
        </div>
        {editing ? (
          <InlineMessageEditor initialHtml={reply.text} placeholder="Edit reply..." onSave={(html) => onSaveEdit(reply.id, html)} onCancel={onCancelEdit} />
        ) : (
          <MessageText text={reply.text} onOpenProfile={onOpenProfile} />
        )}
        {reply.attachments.length > 0 && (
          <div className={cn("mt-1", reply.attachments.length > 1 && "flex flex-wrap gap-2")}>
            <MessageAttachments attachments={reply.attachments} compact />
          </div>
        )}
        {showReactions && (
          <div className="mt-1 flex flex-wrap gap-1" data-reactions="">
            {reply.reactions.map((reaction) => (
              <span
                key={reaction.emoji}
                title={`${reaction.userIds.length} ${reaction.userIds.length === 1 ? "person" : "people"} reacted`}
                className={cn(
                  "inline-flex h-6 items-center gap-1 rounded-full border px-2 text-xs tabular-nums",
                  reaction.hasCurrentUser ? "border-accent/50 bg-accent-soft text-accent" : "border-border bg-surface",
                )}
              >
                <span>{reaction.emoji}</span>
                <span>{reaction.count}</span>
              </span>
            ))}
          </div>
        )}
      </div>
      {own && !editing && (
        <div
          className="pointer-events-none absolute -top-3 right-3 flex items-center gap-0.5 rounded-lg border border-border bg-popover p-0.5 opacity-0 shadow-pop transition-opacity group-hover:pointer-events-auto group-hover:opacity-100 focus-within:pointer-events-auto focus-within:opacity-100"
          data-reply-actions=""
        >
          <button type="button" className={action} title="Edit reply" aria-label="Edit reply" onClick={() => onStartEdit(reply.id)}>
            <Pencil aria-hidden />
          </button>
          <button type="button" className={action} title="Delete reply" aria-label="Delete reply" onClick={() => onDelete(reply.id)}>
            <Trash2 aria-hidden />
          </button>
        </div>
      )}
    </div>
  );
}

export const ReplyRow = memo(ReplyRowView);
