/**
 * The pins of the open channel: fetched when the channel or token changes,
 * kept current by the "message-pinned" and "message-unpinned" events, and
 * changed only by those events (a pin toggle sends the request and waits).
 */
import { createStore, type StoreApi } from "zustand/vanilla";
import { errorMessage } from "../../shared/error-message";
import { idText, type JsonRecord } from "../../shared/values";
import { chatApiClient, type ChatApiClient, type Token } from "../chat-api/client";
import { pinFromFrame, readPins, withoutMessage, withPin, type Pin } from "./pins-model";

export interface PinsState {
  channelId: string | null;
  pins: readonly Pin[];
  error: string | null;
}

export interface PinsActions {
  load(channelId: string | null, token: Token): Promise<void>;
  /** Pins or unpins, by whether some pin has the message; answers whether the service took it. */
  toggle(channelId: string, messageId: string, token: Token): Promise<boolean>;
  applyFrame(type: "message-pinned" | "message-unpinned", frame: JsonRecord): void;
}

export type PinsStore = StoreApi<PinsState & PinsActions>;

const short = (id: string) => id.slice(0, 8);

export function createPinsStore(api: Pick<ChatApiClient, "fetchChannelPins" | "pinMessage" | "unpinMessage"> = chatApiClient): PinsStore {
  return createStore<PinsState & PinsActions>()((set, get) => {
    let request = 0;
    return {
      channelId: null,
      pins: [],
      error: null,
      async load(channelId, token) {
        const mine = (request += 1);
        set({ channelId, pins: [], error: null });
        if (!channelId || !token) return;
        try {
          const answer = await api.fetchChannelPins(token, channelId);
          if (mine === request) set({ pins: readPins(answer) });
        } catch (error) {
          console.error("[usePins] Error fetching pins:", error);
          if (mine === request) set({ pins: [], error: errorMessage(error, "Failed to fetch pins") });
        }
      },
      async toggle(channelId, messageId, token) {
        if (!token) {
          console.error("[usePins] No auth token found");
          return false;
        }
        const pinned = get().channelId === channelId && get().pins.some((pin) => pin.message_id === messageId);
        try {
          if (pinned) {
            console.log("[unpinMessage] Unpinning message:", short(messageId));
            await api.unpinMessage(token, channelId, messageId);
            console.log("[unpinMessage] Message unpinned successfully");
          } else {
            console.log("[pinMessage] Pinning message:", short(messageId));
            await api.pinMessage(token, channelId, messageId);
            console.log("[pinMessage] Message pinned successfully");
          }
          return true;
        } catch (error) {
          console.error(pinned ? "[unpinMessage] Failed to unpin message:" : "[pinMessage] Failed to pin message:", error);
          return false;
        }
      },
      applyFrame(type, frame) {
        const state = get();
        if (!state.channelId || idText(frame.channelId) !== state.channelId) return;
        if (type === "message-pinned") {
          const pin = pinFromFrame(frame);
          const pins = pin ? withPin(state.pins, pin) : state.pins;
          if (pins !== state.pins) set({ pins });
        } else {
          const messageId = idText(frame.messageId);
          if (messageId) {
            const pins = withoutMessage(state.pins, messageId);
            if (pins.length !== state.pins.length) set({ pins });
          }
        }
      },
    };
  });
}

export const pinsStore = createPinsStore();

/** Where the socket hands pin events in. */
export function applyPinFrame(type: "message-pinned" | "message-unpinned", frame: JsonRecord): void {
  pinsStore.getState().applyFrame(type, frame);
}
