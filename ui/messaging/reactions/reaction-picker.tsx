/**
 * The reaction picker: a popover with a name search, the recently used
 * emojis first and the bundled emoji set by category. The emoji data is
 * loaded the first time a picker opens.
 */
import { useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { Popover, PopoverContent, PopoverTrigger } from "../../components/popover";
import { cn } from "../../components/cn";
import { readCatalog, recentOrDefault, searchEmojis, type EmojiCatalog, type EmojiEntry } from "./emoji-catalog";
import { loadRecentEmojis, rememberEmoji } from "./recent-emojis";

let catalogLoad: Promise<EmojiCatalog> | null = null;

/** The emoji catalog, read once per process from the bundled data. */
export function loadEmojiCatalog(): Promise<EmojiCatalog> {
  catalogLoad ??= import("@emoji-mart/data/sets/15/native.json").then((module: { default: unknown }) => readCatalog(module.default));
  return catalogLoad;
}

const CATEGORY_LABELS: Record<string, [string, string]> = {
  recent: ["🕘", "Recently used"],
  people: ["😀", "Smileys & people"],
  nature: ["🐻", "Animals & nature"],
  foods: ["🍔", "Food & drink"],
  activity: ["⚽", "Activity"],
  places: ["🚗", "Travel & places"],
  objects: ["💡", "Objects"],
  symbols: ["❤️", "Symbols"],
  flags: ["🏳️", "Flags"],
};

export interface ReactionPickerProps {
  children: ReactNode;
  onPick(emoji: string): void;
  open?: boolean;
  onOpenChange?(open: boolean): void;
  side?: "top" | "bottom" | "left" | "right";
  align?: "start" | "center" | "end";
}

export function ReactionPicker({ children, onPick, open, onOpenChange, side = "top", align = "start" }: ReactionPickerProps) {
  const [ownOpen, setOwnOpen] = useState(false);
  const isOpen = open ?? ownOpen;
  const setOpen = (next: boolean) => {
    if (open === undefined) setOwnOpen(next);
    onOpenChange?.(next);
  };
  return (
    <Popover open={isOpen} onOpenChange={setOpen}>
      <PopoverTrigger asChild>{children}</PopoverTrigger>
      <PopoverContent side={side} align={align} className="w-[20rem] p-0" onCloseAutoFocus={(event) => event.preventDefault()}>
        {isOpen && (
          <PickerBody
            onPick={(emoji) => {
              rememberEmoji(emoji);
              setOpen(false);
              onPick(emoji);
            }}
          />
        )}
      </PopoverContent>
    </Popover>
  );
}

function PickerBody({ onPick }: { onPick(emoji: string): void }) {
  const [catalog, setCatalog] = useState<EmojiCatalog | null>(null);
  const [failed, setFailed] = useState(false);
  const [query, setQuery] = useState("");
  const [tab, setTab] = useState("recent");
  const [recent] = useState(loadRecentEmojis);
  const input = useRef<HTMLInputElement>(null);

  useEffect(() => {
    let live = true;
    loadEmojiCatalog().then(
      (loaded) => live && setCatalog(loaded),
      (error: unknown) => {
        console.error("[useReactions] Could not load the emoji list:", error);
        if (live) setFailed(true);
      },
    );
    input.current?.focus();
    return () => {
      live = false;
    };
  }, []);

  const shown: string[] = useMemo(() => {
    if (query.trim() !== "") return catalog ? searchEmojis(catalog, query, recent).map((entry) => entry.native) : [];
    if (tab === "recent" || !catalog) return recentOrDefault(recent);
    return catalog.categories.find((category) => category.id === tab)?.emojis.map((entry) => entry.native) ?? [];
  }, [catalog, query, tab, recent]);

  const label = (native: string): string => {
    const entry: EmojiEntry | undefined = catalog?.byNative.get(native);
    return `React with ${native}${entry ? ` (${entry.name})` : ""}`;
  };

  const tabs = ["recent", ...(catalog?.categories.map((category) => category.id) ?? [])];
  const searching = query.trim() !== "";
  return (
    <div className="flex flex-col" data-reaction-picker="">
      <div className="border-b border-border p-2">
        <input
          ref={input}
          type="search"
          value={query}
          onChange={(event) => setQuery(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === "Enter" && shown[0]) {
              event.preventDefault();
              onPick(shown[0]);
            }
          }}
          placeholder="Search emoji"
          aria-label="Search emoji"
          className="h-8 w-full rounded-md border border-border bg-surface px-2 text-sm outline-none focus:border-accent"
        />
      </div>
      {!searching && (
        <div className="flex gap-0.5 border-b border-border px-1.5 py-1" role="tablist" aria-label="Emoji categories">
          {tabs.map((id) => {
            const [icon, title] = CATEGORY_LABELS[id] ?? ["•", id];
            return (
              <button
                key={id}
                type="button"
                role="tab"
                aria-selected={tab === id}
                title={title}
                aria-label={title}
                onClick={() => setTab(id)}
                className={cn("flex size-7 items-center justify-center rounded-md text-base hover:bg-muted", tab === id && "bg-muted")}
              >
                {icon}
              </button>
            );
          })}
        </div>
      )}
      <div className="h-56 overflow-y-auto p-1.5">
        <p className="px-1 pb-1 text-[11px] font-semibold uppercase tracking-wide text-muted-foreground">
          {searching ? "Results" : (CATEGORY_LABELS[tab]?.[1] ?? tab)}
        </p>
        {failed && <p className="px-1 text-xs text-muted-foreground">The emoji list could not be loaded; the recent ones are shown.</p>}
        {searching && catalog && shown.length === 0 && <p className="px-1 text-xs text-muted-foreground">No emoji matches “{query.trim()}”.</p>}
        <div className="grid grid-cols-8 gap-0.5" role="group" aria-label="Emoji">
          {shown.map((native) => (
            <button
              key={native}
              type="button"
              title={`React with ${native}`}
              aria-label={label(native)}
              data-emoji={native}
              className="flex size-8 items-center justify-center rounded-md text-lg hover:bg-muted"
              onClick={() => onPick(native)}
            >
              {native}
            </button>
          ))}
        </div>
      </div>
    </div>
  );
}
