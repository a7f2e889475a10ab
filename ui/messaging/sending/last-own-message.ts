/** The message Up arrow in an empty composer edits: the user's newest message that can be edited. */
import type { Message } from "../store";

export function isEditableBy(message: Message, userId: string | null): boolean {
  if (!userId || message.userId !== userId) return false;
  if (message.deleted || message._optimistic || message._failed) return false;
  // App messages with blocks are drawn from their blocks, not their text.
  if (message.isBot && (message.blocks?.length ?? 0) > 0) return false;
  return true;
}

export function lastEditableMessageId(
  messages: ReadonlyMap<string, Message>,
  order: readonly string[],
  userId: string | null,
): string | null {
  for (let index = order.length - 1; index >= 0; index -= 1) {
    const message = messages.get(order[index] as string);
    if (message && isEditableBy(message, userId)) return message.id;
  }
  return null;
}
