/** The process-wide `ChannelStore` on the process's chat API client. */
import { chatApiClient } from "../chat-api/client";
import { createChannelStore } from "./channel-store";

export const channelStore = createChannelStore({ api: chatApiClient });

export {
  createChannelStore,
  selectLatestSeq,
  selectSyncedSeq,
  timelineSinkOf,
  type ChannelCacheEntry,
  type ChannelStore,
  type ChannelStoreState,
  type ChannelStoreValue,
} from "./channel-store";
export { compareMessages } from "./order";
export { normaliseMessage, wireSequence } from "./normalize";
export type { Attachment, Message, Reaction } from "./types";
