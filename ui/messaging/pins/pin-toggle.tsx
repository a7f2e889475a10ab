/** The hover toolbar's pin and bookmark buttons; each reads its mark from its own store. */
import { Bookmark, BookmarkX, Pin, PinOff } from "lucide-react";
import { useStore } from "zustand";
import { bookmarksStore } from "../bookmarks/bookmarks-store";
import { pinsStore } from "./pins-store";

const button =
  "inline-flex size-7 items-center justify-center rounded-md text-muted-foreground hover:bg-muted hover:text-foreground [&_svg]:size-3.5";

export interface MarkButtonsProps {
  channelId: string;
  messageId: string;
  token: string | null;
  /** Pins need a signed-in user. */
  signedIn: boolean;
}

export function MarkButtons({ channelId, messageId, token, signedIn }: MarkButtonsProps) {
  const pinned = useStore(pinsStore, (state) => state.channelId === channelId && state.pins.some((pin) => pin.message_id === messageId));
  const bookmarked = useStore(bookmarksStore, (state) => state.channelId === channelId && state.ids.has(messageId));
  return (
    <div className="flex items-center rounded-lg border border-border bg-popover p-0.5 shadow-pop" data-mark-toolbar="">
      {signedIn && (
        <button
          type="button"
          className={button}
          title={pinned ? "Unpin message" : "Pin message"}
          aria-label={pinned ? "Unpin message" : "Pin message"}
          onClick={() => void pinsStore.getState().toggle(channelId, messageId, token)}
        >
          {pinned ? <PinOff aria-hidden /> : <Pin aria-hidden />}
        </button>
      )}
      <button
        type="button"
        className={button}
        title={bookmarked ? "Remove bookmark" : "Bookmark message"}
        aria-label={bookmarked ? "Remove bookmark" : "Bookmark message"}
        onClick={() => void bookmarksStore.getState().toggle(channelId, messageId, token)}
      >
        {bookmarked ? <BookmarkX aria-hidden /> : <Bookmark aria-hidden />}
      </button>
    </div>
  );
}
