/** What the timeline hands each message row for reactions: chip toggles, picker adds and the toolbar buttons. */
import type { ReactNode } from "react";
import type { Message } from "../store";
import { reactionController } from "./reaction-controller";
import { ReactionToolbar } from "./reaction-toolbar";

export interface RowReactionHandlers {
  onToggle(messageId: string, emoji: string): void;
  onAdd(messageId: string, emoji: string): void;
  toolbar(message: Message): ReactNode;
}

export function rowReactionHandlers(channelId: string, token: string | null, controller = reactionController): RowReactionHandlers {
  const onToggle = (messageId: string, emoji: string) => void controller.toggle(channelId, messageId, emoji, token);
  const onAdd = (messageId: string, emoji: string) => void controller.add(channelId, messageId, emoji, token);
  return { onToggle, onAdd, toolbar: (message) => <ReactionToolbar message={message} onToggle={onToggle} onAdd={onAdd} /> };
}
