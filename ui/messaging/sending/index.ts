/**
 * The process's sending flows, on the process-wide chat client, channel store
 * and real-time connection. Messages that waited for the network go out when
 * the window is back online and after every socket authentication; a session
 * that ends (the store is reset) takes its waiting messages with it.
 */
import { realtimeConnection } from "../../realtime";
import { TOKEN_KEY, USER_ID_KEY } from "../../app/session";
import { chatApiClient } from "../chat-api/client";
import { channelStore } from "../store";
import { createSendingFlows } from "./sending-flows";

const storage = () => (typeof localStorage === "undefined" ? null : localStorage);

export const sendingFlows = createSendingFlows({
  api: chatApiClient,
  store: channelStore,
  mutations: realtimeConnection,
  token: () => storage()?.getItem(TOKEN_KEY) ?? null,
  userId: () => storage()?.getItem(USER_ID_KEY) ?? null,
  isOnline: () => (typeof navigator === "undefined" ? true : navigator.onLine),
  newId: () => crypto.randomUUID(),
  now: () => Date.now(),
  alert: (text) => window.alert(text),
});

realtimeConnection.addReconnectListener(() => void sendingFlows.resume());
if (typeof window !== "undefined") window.addEventListener("online", () => void sendingFlows.resume());
channelStore.subscribe((state, previous) => {
  if (state.currentUserId === null && previous.currentUserId !== null) sendingFlows.discardPending();
});

export { createSendingFlows, type SendingFlows, type SendInput } from "./sending-flows";
export { isBlankHtml } from "./blank";
export { lastEditableMessageId, isEditableBy } from "./last-own-message";
