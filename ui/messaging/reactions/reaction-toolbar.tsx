/** The hover toolbar's reaction buttons: quick 👍 and ✅ toggles and the picker (which only adds). */
import { SmilePlus } from "lucide-react";
import type { Message } from "../store";
import { ReactionPicker } from "./reaction-picker";

export const QUICK_REACTIONS = ["👍", "✅"] as const;

const button =
  "inline-flex size-7 items-center justify-center rounded-md text-muted-foreground hover:bg-muted hover:text-foreground [&_svg]:size-3.5";

export interface ReactionToolbarProps {
  message: Message;
  onToggle(messageId: string, emoji: string): void;
  onAdd(messageId: string, emoji: string): void;
}

export function ReactionToolbar({ message, onToggle, onAdd }: ReactionToolbarProps) {
  return (
    <div className="flex items-center rounded-lg border border-border bg-popover p-0.5 shadow-pop" data-reaction-toolbar="">
      {QUICK_REACTIONS.map((emoji) => (
        <button key={emoji} type="button" className={`${button} text-sm`} title={`React ${emoji}`} aria-label={`React ${emoji}`} onClick={() => onToggle(message.id, emoji)}>
          {emoji}
        </button>
      ))}
      <ReactionPicker onPick={(emoji) => onAdd(message.id, emoji)} side="bottom" align="end">
        <button type="button" className={button} title="Add reaction" aria-label="Add reaction">
          <SmilePlus aria-hidden />
        </button>
      </ReactionPicker>
    </div>
  );
}
