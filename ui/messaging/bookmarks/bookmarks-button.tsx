/**
 * The channel header's bookmarks button: the user's bookmarks across the
 * workspace, newest first. Choosing one opens its channel and jumps to the
 * message; each can be removed from the list.
 */
import { Bookmark, X } from "lucide-react";
import { useState } from "react";
import { useStore } from "zustand";
import { Button } from "../../components/button";
import { Popover, PopoverContent, PopoverTrigger } from "../../components/popover";
import { excerpt } from "../pins/excerpt";
import { bookmarksStore } from "./bookmarks-store";

export interface BookmarksButtonProps {
  token: string | null;
  onJump(channelId: string, messageId: string): void;
}

export function BookmarksButton({ token, onJump }: BookmarksButtonProps) {
  const [open, setOpen] = useState(false);
  const all = useStore(bookmarksStore, (state) => state.all);
  const error = useStore(bookmarksStore, (state) => state.allError);
  return (
    <Popover
      open={open}
      onOpenChange={(next) => {
        setOpen(next);
        if (next) void bookmarksStore.getState().loadAll(token);
      }}
    >
      <PopoverTrigger asChild>
        <Button variant="ghost" size="icon-sm" title="Bookmarks" aria-label="Bookmarks" data-bookmarks-button="">
          <Bookmark />
        </Button>
      </PopoverTrigger>
      <PopoverContent align="end" className="w-80 p-1.5">
        <p className="px-2 pb-1 text-xs font-semibold uppercase tracking-wide text-muted-foreground">Bookmarks</p>
        {error && <p className="px-2 py-1 text-sm text-destructive">{error}</p>}
        {all === null ? (
          <p className="px-2 py-3 text-sm text-muted-foreground">Loading bookmarks...</p>
        ) : all.length === 0 ? (
          <p className="px-2 py-3 text-sm text-muted-foreground">No bookmarks yet. Bookmark a message to find it here.</p>
        ) : (
          <ul className="max-h-80 overflow-y-auto" data-bookmarks-list="">
            {all.map((bookmark) => (
              <li key={bookmark.bookmark_id} className="group flex items-start gap-2 rounded-md px-2 py-1.5 hover:bg-muted" data-bookmark={bookmark.message_id}>
                <button
                  type="button"
                  className="min-w-0 flex-1 text-left"
                  title="Jump to message"
                  onClick={() => {
                    setOpen(false);
                    onJump(bookmark.channel_id, bookmark.message_id);
                  }}
                >
                  <span className="block text-xs font-semibold text-muted-foreground">#{bookmark.channel_name ?? "channel"}</span>
                  <span className="line-clamp-2 text-sm">{bookmark.message_deleted ? "[Message deleted]" : excerpt(bookmark.message_text) || "Message"}</span>
                </button>
                <button
                  type="button"
                  className="inline-flex size-6 shrink-0 items-center justify-center rounded-md text-muted-foreground opacity-0 hover:bg-surface hover:text-foreground group-hover:opacity-100 focus:opacity-100 [&_svg]:size-3.5"
                  title="Remove bookmark"
                  aria-label="Remove bookmark"
                  onClick={() => void bookmarksStore.getState().remove(bookmark, token)}
                >
                  <X aria-hidden />
                </button>
              </li>
            ))}
          </ul>
        )}
      </PopoverContent>
    </Popover>
  );
}
