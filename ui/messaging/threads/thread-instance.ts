/**
 * The process's thread controller on the chat API, its React access, and the
 * sink the real-time connection feeds thread frames into. A session that ends
 * (the channel store loses its user) takes the open thread and the cache with it.
 */
import { useStore } from "zustand";
import { idText, parseInteger, type JsonRecord } from "../../shared/values";
import { channelStore } from "../store";
import { threadApi } from "./thread-api";
import { createThreadController, type SelectedThread, type ThreadPanelState } from "./thread-controller";
import { readThreadEvent } from "./thread-events";

export const threadController = createThreadController({ api: threadApi });

export function useThreadPanel<T>(selector: (state: ThreadPanelState) => T): T {
  return useStore(threadController.store, selector);
}

export function openThread(selected: SelectedThread): void {
  threadController.open(selected);
}

export function closeThread(): void {
  threadController.close();
}

/** Applies a socket frame of the given type ("thread-added", "message-deleted", ...) to the threads. */
export function applyThreadFrame(type: string, frame: JsonRecord): void {
  const event = readThreadEvent(type, frame);
  if (!event) return;
  threadController.apply(event);
  if (event.type === "thread-added") markLastReply(event.channelId, event.thread);
}

/** The parent row's last-reply mark follows new replies in the open channel. */
function markLastReply(channelId: string, thread: JsonRecord): void {
  const parentId = idText(thread.parent_message_id);
  const at = parseInteger(thread.timestamp);
  const state = channelStore.getState();
  if (!parentId || at === undefined || state.channelId !== channelId) return;
  const parent = state.messages.get(parentId);
  if (parent && (parent.threadLastReplyAt ?? 0) < at) state.updateMessage(parentId, { threadLastReplyAt: at });
}

channelStore.subscribe((state, previous) => {
  if (state.currentUserId === null && previous.currentUserId !== null) threadController.reset();
});
