/** The hover toolbar of one's own messages: edit and delete. */
import { Pencil, Trash2 } from "lucide-react";
import type { Message } from "../store";

export interface MessageActionsProps {
  message: Message;
  editable: boolean;
  onEdit(messageId: string): void;
  onDelete(messageId: string): void;
}

const button =
  "inline-flex size-7 items-center justify-center rounded-md text-muted-foreground hover:bg-muted hover:text-foreground disabled:pointer-events-none disabled:opacity-40 [&_svg]:size-3.5";

export function MessageActions({ message, editable, onEdit, onDelete }: MessageActionsProps) {
  return (
    <div className="flex items-center gap-0.5 rounded-lg border border-border bg-popover p-0.5 shadow-pop" data-message-actions="">
      <button
        type="button"
        className={button}
        title={editable ? "Edit message" : "Not editable"}
        aria-label={editable ? "Edit message" : "Not editable"}
        disabled={!editable}
        onClick={() => onEdit(message.id)}
      >
        <Pencil aria-hidden />
      </button>
      <button type="button" className={button} title="Delete message" aria-label="Delete message" onClick={() => onDelete(message.id)}>
        <Trash2 aria-hidden />
      </button>
    </div>
  );
}
