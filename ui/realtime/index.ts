/**
 * The process-wide real-time connection, created when the interface loads,
 * on the chat socket endpoint, dispatching into the channel store, the board
 * store's entry point and desktop notifications.
 */
import { channelStore, timelineSinkOf } from "../messaging/store";
import { requestWindowAttention } from "../platform/attention";
import { sendDesktopNotification } from "../platform/notify";
import { CHAT_WS_URL } from "../service/endpoints";
import { deliverBoardEvent } from "./board-events";
import { RealtimeConnection } from "./connection";
import { createDispatcher } from "./dispatcher";

export const realtimeConnection = new RealtimeConnection({
  url: CHAT_WS_URL,
  dispatch: createDispatcher({
    timeline: timelineSinkOf(channelStore),
    board: deliverBoardEvent,
    notify: (title, body) => {
      void sendDesktopNotification(title, body);
      requestWindowAttention(title);
    },
  }),
});

if (typeof window !== "undefined" && typeof document !== "undefined") {
  realtimeConnection.attachToWindow(window, document);
}

export type { ConnectionState, PresenceState, RealtimeSocket } from "./connection";
export type { MembershipChange } from "./dispatcher";
export type { RealtimeEventMap, RealtimeEventName } from "./registry";
export { registerBoardEventHandler } from "./board-events";
