/**
 * The channel header's pins button: its title counts the pins; it opens the
 * list of the channel's pins, and choosing one jumps to that message (paging
 * back to it when it is older than the loaded history).
 */
import { Pin, PinOff } from "lucide-react";
import { useState } from "react";
import { useStore } from "zustand";
import { Button } from "../../components/button";
import { Popover, PopoverContent, PopoverTrigger } from "../../components/popover";
import { personName } from "../rendering/authors";
import { useAuthor } from "../rendering/use-author";
import { channelStore } from "../store";
import { excerpt } from "./excerpt";
import type { Pin as PinRecord } from "./pins-model";
import { pinsButtonTitle } from "./pins-model";
import { pinsStore } from "./pins-store";

export interface PinsButtonProps {
  channelId: string;
  token: string | null;
  currentUserId: string | null;
  onJump(channelId: string, messageId: string): void;
}

function PinItem({ pin, channelId, token, currentUserId, onJump }: { pin: PinRecord } & PinsButtonProps) {
  const held = useStore(channelStore, (state) => state.messages.get(pin.message_id));
  const authorId = pin.message_user_id ?? held?.userId ?? null;
  const author = useAuthor(authorId ?? "", token);
  const deleted = pin.message_deleted === true || held?.deleted === true;
  const text = deleted ? "[Message deleted]" : excerpt(pin.message_text ?? held?.text) || "Pinned message";
  return (
    <li className="group flex items-start gap-2 rounded-md px-2 py-1.5 hover:bg-muted" data-pin={pin.message_id}>
      <button type="button" className="min-w-0 flex-1 text-left" onClick={() => onJump(channelId, pin.message_id)} title="Jump to message">
        {authorId && <span className="block text-xs font-semibold">{personName(authorId, currentUserId, author)}</span>}
        <span className="line-clamp-2 text-sm text-foreground/90">{text}</span>
      </button>
      <button
        type="button"
        className="inline-flex size-6 shrink-0 items-center justify-center rounded-md text-muted-foreground opacity-0 hover:bg-surface hover:text-foreground group-hover:opacity-100 focus:opacity-100 [&_svg]:size-3.5"
        title="Unpin message"
        aria-label="Unpin message"
        onClick={() => void pinsStore.getState().toggle(channelId, pin.message_id, token)}
      >
        <PinOff aria-hidden />
      </button>
    </li>
  );
}

export function PinsButton(props: PinsButtonProps) {
  const { channelId } = props;
  const pins = useStore(pinsStore, (state) => (state.channelId === channelId ? state.pins : []));
  const error = useStore(pinsStore, (state) => (state.channelId === channelId ? state.error : null));
  const [open, setOpen] = useState(false);
  const title = pinsButtonTitle(pins.length);
  return (
    <Popover open={open} onOpenChange={setOpen}>
      <PopoverTrigger asChild>
        <Button variant="ghost" size="sm" title={title} aria-label={title} data-pins-button="">
          <Pin />
          {pins.length > 0 && <span className="tabular-nums">{pins.length}</span>}
        </Button>
      </PopoverTrigger>
      <PopoverContent align="end" className="w-80 p-1.5">
        <p className="px-2 pb-1 text-xs font-semibold uppercase tracking-wide text-muted-foreground">Pinned messages</p>
        {error ? (
          <p className="px-2 py-3 text-sm text-muted-foreground">{error}</p>
        ) : pins.length === 0 ? (
          <p className="px-2 py-3 text-sm text-muted-foreground">No pinned messages</p>
        ) : (
          <ul className="max-h-80 overflow-y-auto" data-pins-list="">
            {pins.map((pin, index) => (
              <PinItem
                key={`${pin.id}-${index}`}
                pin={pin}
                {...props}
                onJump={(channel, messageId) => {
                  setOpen(false);
                  props.onJump(channel, messageId);
                }}
              />
            ))}
          </ul>
        )}
      </PopoverContent>
    </Popover>
  );
}
