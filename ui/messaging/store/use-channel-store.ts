/** React access to the process-wide `ChannelStore`: components re-render only when their slice changes. */
import { useStore } from "zustand";
import { channelStore, type ChannelStoreValue, type Message } from "./index";

export function useChannelStore<T>(selector: (state: ChannelStoreValue) => T): T {
  return useStore(channelStore, selector);
}

/** One message of the open timeline by id; re-renders only when that record changes. */
export function useMessage(id: string): Message | undefined {
  return useStore(channelStore, (state) => state.messages.get(id));
}
