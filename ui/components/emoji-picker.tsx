/** The small emoji picker shared by reactions and the composer: nine fixed emojis in a popover. */
import { useState, type ReactNode } from "react";
import { Popover, PopoverContent, PopoverTrigger } from "./popover";

export const PICKER_EMOJIS = ["👍", "❤️", "😂", "😮", "😢", "🎉", "🔥", "🚀", "👀"] as const;

export interface EmojiPickerProps {
  /** The button that opens the picker. */
  children: ReactNode;
  onPick(emoji: string): void;
  /** Each button's title is this prefix, a space and the emoji. */
  titlePrefix?: string;
  open?: boolean;
  onOpenChange?(open: boolean): void;
  side?: "top" | "bottom" | "left" | "right";
  align?: "start" | "center" | "end";
}

export function EmojiPicker({ children, onPick, titlePrefix = "React with", open, onOpenChange, side = "top", align = "start" }: EmojiPickerProps) {
  const [ownOpen, setOwnOpen] = useState(false);
  const isOpen = open ?? ownOpen;
  const setOpen = (next: boolean) => {
    if (open === undefined) setOwnOpen(next);
    onOpenChange?.(next);
  };
  return (
    <Popover open={isOpen} onOpenChange={setOpen}>
      <PopoverTrigger asChild>{children}</PopoverTrigger>
      <PopoverContent side={side} align={align} className="w-auto p-1.5" onCloseAutoFocus={(event) => event.preventDefault()}>
        <div className="grid grid-cols-9 gap-0.5" role="group" aria-label="Emoji">
          {PICKER_EMOJIS.map((emoji) => (
            <button
              key={emoji}
              type="button"
              title={`${titlePrefix} ${emoji}`}
              className="flex size-8 items-center justify-center rounded-md text-lg hover:bg-muted"
              onClick={() => {
                onPick(emoji);
                setOpen(false);
              }}
            >
              {emoji}
            </button>
          ))}
        </div>
      </PopoverContent>
    </Popover>
  );
}
