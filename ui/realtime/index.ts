/**
 * The process-wide real-time connection, created when the interface loads,
 * on the chat socket endpoint, dispatching into the channel store, the board
 * store's entry point and desktop notifications.
 */
import { applyBookmarkFrame } from "../messaging/bookmarks";
import { applyPinFrame } from "../messaging/pins";
import { batchReactionEvents } from "../messaging/reactions";
import { channelStore, timelineSinkOf } from "../messaging/store";
import { applyThreadFrame } from "../messaging/threads";
import { requestWindowAttention } from "../platform/attention";
import { sendDesktopNotification } from "../platform/notify";
import { CHAT_WS_URL } from "../service/endpoints";
import { deliverBoardEvent } from "./board-events";
import { RealtimeConnection } from "./connection";
import { createDispatcher } from "./dispatcher";

export const realtimeConnection = new RealtimeConnection({
  url: CHAT_WS_URL,
  dispatch: createDispatcher({
    timeline: batchReactionEvents(timelineSinkOf(channelStore)),
    board: deliverBoardEvent,
    notify: (title, body) => {
      void sendDesktopNotification(title, body);
      requestWindowAttention(title);
    },
  }),
});

// Open threads follow their replies, and close with their parent message.
realtimeConnection.subscribe("threadAdded", (frame) => applyThreadFrame("thread-added", frame));
realtimeConnection.subscribe("threadEdited", (frame) => applyThreadFrame("thread-edited", frame));
realtimeConnection.subscribe("threadDeleted", (frame) => applyThreadFrame("thread-deleted", frame));
realtimeConnection.subscribe("messageDelete", (_id, frame) => applyThreadFrame("message-deleted", frame));
realtimeConnection.subscribe("attachmentTranscodeUpdated", (frame) => applyThreadFrame("attachment-transcode-updated", frame));

// The open channel's pins and the user's bookmarks follow their events.
realtimeConnection.subscribe("messagePinned", (frame) => applyPinFrame("message-pinned", frame));
realtimeConnection.subscribe("messageUnpinned", (frame) => applyPinFrame("message-unpinned", frame));
realtimeConnection.subscribe("bookmarkAdded", (frame) => applyBookmarkFrame("bookmark-added", frame));
realtimeConnection.subscribe("bookmarkRemoved", (frame) => applyBookmarkFrame("bookmark-removed", frame));

if (typeof window !== "undefined" && typeof document !== "undefined") {
  realtimeConnection.attachToWindow(window, document);
}

export type { ConnectionState, PresenceState, RealtimeSocket } from "./connection";
export type { MembershipChange } from "./dispatcher";
export type { RealtimeEventMap, RealtimeEventName } from "./registry";
export { registerBoardEventHandler } from "./board-events";
