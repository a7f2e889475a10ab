/** A card on the board: title, due date, description mark and assignee initials. */
import { memo } from "react";
import { AlignLeft } from "lucide-react";
import type { TaskCard } from "./records";
import { displayName, initials, isOverdue, shortDate, type RosterMember } from "./roster";

/** Memoised: the drag and drop context draws every card's wrapper again on each change of target. */
export const CardFace = memo(function CardFace({ card, roster }: { card: TaskCard; roster: RosterMember[] }) {
  const assignee = card.assigneeId ? roster.find((m) => m.id === card.assigneeId) : undefined;
  const due = shortDate(card.dueDate);
  return (
    <div className="rounded-control border border-border bg-surface-raised px-3 py-2 text-sm shadow-sm">
      <p className="break-words">{card.title}</p>
      {(due || card.description || card.assigneeId) && (
        <div className="mt-2 flex items-center gap-2 text-xs text-muted-foreground">
          {due && <span className={isOverdue(card.dueDate) ? "text-destructive" : undefined} data-card-due="">{due}</span>}
          {card.description && <AlignLeft aria-label="Has description" className="size-3.5" />}
          {card.assigneeId && (
            <span title={assignee ? displayName(assignee) : "Former member"} className="ml-auto flex size-6 items-center justify-center rounded-full bg-muted text-[10px] font-semibold">
              {assignee ? initials(assignee) : "?"}
            </span>
          )}
        </div>
      )}
    </div>
  );
});
