/**
 * What ending or replacing a session does to the process-wide parts outside
 * the app root: the real-time connection and the stores that outlive a screen.
 */
import { channelStore } from "../messaging/store";
import { realtimeConnection } from "../realtime";

export type StoreName = "board-store";

const resets = new Map<StoreName, () => void>();

/**
 * Registers the reset of a process-wide store created elsewhere (the board
 * store registers itself when it is created); answers the removal.
 */
export function registerSessionReset(name: StoreName, reset: () => void): () => void {
  resets.set(name, reset);
  return () => {
    if (resets.get(name) === reset) resets.delete(name);
  };
}

export interface SessionEffects {
  /** `resetAll` of the channel store. */
  resetChannelStore(): void;
  resetBoardStore(): void;
  disconnectRealtime(): void;
}

export const sessionEffects: SessionEffects = {
  resetChannelStore: () => channelStore.getState().resetAll(),
  resetBoardStore: () => resets.get("board-store")?.(),
  disconnectRealtime: () => realtimeConnection.endSession(),
};
