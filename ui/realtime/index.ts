/**
 * The process-wide real-time connection, created when the interface loads,
 * on the chat socket endpoint, dispatching into the channel store, the board
 * store's entry point and desktop notifications.
 */
import { sendDesktopNotification } from "../platform/notify";
import { CHAT_WS_URL } from "../service/endpoints";
import { deliverBoardEvent } from "./board-events";
import { RealtimeConnection } from "./connection";
import { createDispatcher } from "./dispatcher";
import type { TimelineEvent, TimelineEventSink } from "./timeline-events";

let timelineSink: TimelineEventSink | null = null;

/** The channel store registers here to receive the timeline events of the socket. */
export function registerTimelineSink(sink: TimelineEventSink): () => void {
  timelineSink = sink;
  return () => {
    if (timelineSink === sink) timelineSink = null;
  };
}

export const realtimeConnection = new RealtimeConnection({
  url: CHAT_WS_URL,
  dispatch: createDispatcher({
    timeline: { apply: (event: TimelineEvent) => timelineSink?.apply(event) },
    board: deliverBoardEvent,
    notify: (title, body) => {
      void sendDesktopNotification(title, body);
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
