/**
 * The reactions row under a message: one chip per emoji with its count,
 * highlighted when the user is among those who reacted, with who reacted on
 * hover; then the button that opens the picker.
 */
import { SmilePlus } from "lucide-react";
import { cn } from "../../components/cn";
import { Tooltip, TooltipProvider } from "../../components/tooltip";
import { personName } from "../rendering/authors";
import { useAuthor } from "../rendering/use-author";
import type { Reaction } from "../store";
import { ReactionPicker } from "./reaction-picker";
import { useChipMark } from "./reaction-controller";

export function reactionTitle(reaction: Pick<Reaction, "userIds">): string {
  const n = reaction.userIds.length;
  return `${n} ${n === 1 ? "person" : "people"} reacted`;
}

export interface ReactionChipsProps {
  messageId: string;
  reactions: readonly Reaction[];
  currentUserId: string | null;
  token: string | null;
  onToggle?(emoji: string): void;
  onAdd?(emoji: string): void;
  pickerOpen?: boolean;
  onPickerOpenChange?(open: boolean): void;
}

function ReactorName({ userId, currentUserId, token }: { userId: string; currentUserId: string | null; token: string | null }) {
  const user = useAuthor(userId, token);
  return <li>{personName(userId, currentUserId, user)}</li>;
}

function Chip({ messageId, reaction, currentUserId, token, onToggle }: { messageId: string; reaction: Reaction; currentUserId: string | null; token: string | null; onToggle?(emoji: string): void }) {
  const marked = useChipMark(messageId, reaction.emoji);
  return (
    <Tooltip
      content={
        <div className="max-w-56" data-reactors="">
          <p>
            {reaction.emoji} {reactionTitle(reaction)}
          </p>
          <ul className="mt-0.5 font-normal opacity-80">
            {reaction.userIds.slice(0, 12).map((userId) => (
              <ReactorName key={userId} userId={userId} currentUserId={currentUserId} token={token} />
            ))}
            {reaction.userIds.length > 12 && <li>and {reaction.userIds.length - 12} more</li>}
          </ul>
        </div>
      }
    >
      <button
        type="button"
        title={reactionTitle(reaction)}
        disabled={!onToggle}
        onClick={() => onToggle?.(reaction.emoji)}
        aria-pressed={reaction.hasCurrentUser}
        data-reaction={reaction.emoji}
        className={cn(
          "inline-flex h-6 items-center gap-1 rounded-full border px-2 text-xs tabular-nums transition-[colors,transform] duration-200",
          reaction.hasCurrentUser ? "border-accent/50 bg-accent-soft text-accent" : "border-border bg-surface hover:bg-muted",
          marked && "scale-110",
        )}
      >
        <span>{reaction.emoji}</span>
        <span>{reaction.count}</span>
      </button>
    </Tooltip>
  );
}

export function ReactionChips({ messageId, reactions, currentUserId, token, onToggle, onAdd, pickerOpen, onPickerOpenChange }: ReactionChipsProps) {
  if (reactions.length === 0) return null;
  return (
    <TooltipProvider delayDuration={300}>
    <div className="mt-1 flex flex-wrap items-center gap-1" data-reactions="">
      {reactions.map((reaction) => (
        <Chip key={reaction.emoji} messageId={messageId} reaction={reaction} currentUserId={currentUserId} token={token} onToggle={onToggle} />
      ))}
      {onAdd && (
        <ReactionPicker onPick={onAdd} open={pickerOpen} onOpenChange={onPickerOpenChange}>
          <button
            type="button"
            title="Add reaction"
            aria-label="Add reaction"
            className="inline-flex h-6 items-center rounded-full border border-border px-1.5 text-muted-foreground hover:bg-muted"
          >
            <SmilePlus className="size-3.5" />
          </button>
        </ReactionPicker>
      )}
    </div>
    </TooltipProvider>
  );
}
