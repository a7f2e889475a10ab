/**
 * The process-wide board store, fed by the real-time connection's "task-"
 * frames and reloaded by the open views on reconnects.
 */
import { useStore } from "zustand";
import { registerBoardEventHandler, realtimeConnection } from "../realtime";
import { createBoardStore, type BoardStoreState } from "./board-store";

export const boardStore = createBoardStore();

registerBoardEventHandler((frame) => boardStore.applyServerEvent(frame));

export function useBoardStore<T>(select: (state: BoardStoreState) => T): T {
  return useStore(boardStore.store, select);
}

/** Runs `listener` whenever the real-time connection reconnects; answers the unsubscribe. */
export function onRealtimeReconnect(listener: () => void): () => void {
  return realtimeConnection.addReconnectListener(listener);
}
