/** The popup list of mention and slash-command suggestions, driven by the keyboard from the editor. */
import { forwardRef, useEffect, useImperativeHandle, useRef, useState } from "react";
import { Megaphone } from "lucide-react";
import { cn } from "../../components/cn";
import { labelInitials, type MentionItem, type SlashCommand } from "./mention-items";

export interface SuggestionListHandle {
  /** Handles a key while the popup is open; true when the key was used. */
  onKeyDown(event: KeyboardEvent): boolean;
}

interface BaseProps<T> {
  items: T[];
  command(item: T): void;
}

/** Keyboard movement shared by both lists: wrap-around, reset to the first item when the items change. */
function useHighlight<T>(items: T[], pick: (item: T) => void, ref: React.ForwardedRef<SuggestionListHandle>) {
  const [index, setIndex] = useState(0);
  const [previousItems, setPreviousItems] = useState(items);
  if (previousItems !== items) {
    setPreviousItems(items);
    setIndex(0);
  }
  const current = useRef({ index, items, pick });
  useEffect(() => {
    current.current = { index, items, pick };
  });
  useImperativeHandle(ref, () => ({
    onKeyDown(event) {
      const { index: at, items: list, pick: choose } = current.current;
      if (event.key === "ArrowDown") {
        if (list.length > 0) setIndex((at + 1) % list.length);
        return true;
      }
      if (event.key === "ArrowUp") {
        if (list.length > 0) setIndex((at + list.length - 1) % list.length);
        return true;
      }
      if (event.key === "Enter") {
        const item = list[at];
        if (item !== undefined) choose(item);
        return true;
      }
      return false;
    },
  }));
  return [index, setIndex] as const;
}

function Footer({ action }: { action: string }) {
  return (
    <div className="flex items-center gap-3 border-t border-border px-2.5 py-1.5 text-[11px] text-muted-foreground">
      <span>
        <kbd className="font-sans">↑</kbd>
        <kbd className="font-sans">↓</kbd> <kbd className="font-sans">↵</kbd> {action}
      </span>
      <span>
        <kbd className="font-sans">esc</kbd> to dismiss
      </span>
    </div>
  );
}

const panel = "w-72 overflow-hidden rounded-panel border border-border bg-surface-raised text-sm shadow-pop";

export const MentionList = forwardRef<SuggestionListHandle, BaseProps<MentionItem>>(function MentionList({ items, command }, ref) {
  const [index, setIndex] = useHighlight(items, command, ref);
  const firstMember = items.findIndex((item) => item.type === "member");
  const hasBroadcasts = items.some((item) => item.type === "broadcast");
  return (
    <div className={panel} role="listbox" aria-label="Mention suggestions" data-suggestions="mention">
      <div className="max-h-64 overflow-y-auto p-1">
        {items.length === 0 && <div className="px-2 py-1.5 text-muted-foreground">No matches</div>}
        {items.map((item, i) => (
          <div key={item.id}>
            {i === 0 && item.type === "broadcast" && <div className="px-2 pt-1 pb-0.5 text-[11px] font-semibold uppercase text-muted-foreground">Notify</div>}
            {i === firstMember && hasBroadcasts && <div className="px-2 pt-1.5 pb-0.5 text-[11px] font-semibold uppercase text-muted-foreground">People</div>}
            <button
              type="button"
              role="option"
              aria-selected={i === index}
              onMouseEnter={() => setIndex(i)}
              onMouseDown={(event) => event.preventDefault()}
              onClick={() => command(item)}
              className={cn("flex w-full items-center gap-2 rounded-md px-2 py-1.5 text-left", i === index && "bg-muted")}
            >
              <span className="inline-flex size-6 shrink-0 items-center justify-center rounded-full bg-accent-soft text-[10px] font-semibold text-accent">
                {item.type === "broadcast" ? <Megaphone className="size-3.5" aria-hidden /> : labelInitials(item.label)}
              </span>
              <span className="min-w-0 flex-1">
                <span className="block truncate font-medium">{item.type === "broadcast" ? `@${item.label}` : item.label}</span>
                <span className="block truncate text-xs text-muted-foreground">{item.description ?? item.email}</span>
              </span>
            </button>
          </div>
        ))}
      </div>
      <Footer action="to select" />
    </div>
  );
});

export const SlashList = forwardRef<SuggestionListHandle, BaseProps<SlashCommand>>(function SlashList({ items, command }, ref) {
  const [index, setIndex] = useHighlight(items, command, ref);
  return (
    <div className={panel} role="listbox" aria-label="Commands" data-suggestions="slash">
      <div className="max-h-64 overflow-y-auto p-1">
        {items.length === 0 && <div className="px-2 py-1.5 text-muted-foreground">No commands</div>}
        {items.map((item, i) => (
          <button
            key={item.id}
            type="button"
            role="option"
            aria-selected={i === index}
            onMouseEnter={() => setIndex(i)}
            onMouseDown={(event) => event.preventDefault()}
            onClick={() => command(item)}
            className={cn("flex w-full items-center gap-2 rounded-md px-2 py-1.5 text-left", i === index && "bg-muted")}
          >
            <span className="inline-flex size-6 shrink-0 items-center justify-center rounded-md bg-muted text-sm">{item.icon ?? "⌘"}</span>
            <span className="min-w-0 flex-1">
              <span className="block truncate font-medium">{item.title}</span>
              <span className="block truncate text-xs text-muted-foreground">{item.description}</span>
            </span>
          </button>
        ))}
      </div>
      <Footer action="to run" />
    </div>
  );
});
