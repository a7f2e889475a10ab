/** The hover toolbar's thread button: "View thread" when the message has replies, else "Start thread". */
import { MessageSquareText } from "lucide-react";
import type { Message } from "../store";

export function ThreadButton({ message, onOpen }: { message: Message; onOpen(messageId: string, text: string): void }) {
  const label = message.threadCount > 0 ? "View thread" : "Start thread";
  return (
    <button
      type="button"
      title={label}
      aria-label={label}
      onClick={() => onOpen(message.id, message.text)}
      className="inline-flex size-7 items-center justify-center rounded-md text-muted-foreground hover:bg-muted hover:text-foreground [&_svg]:size-3.5"
      data-thread-button=""
    >
      <MessageSquareText aria-hidden />
    </button>
  );
}
