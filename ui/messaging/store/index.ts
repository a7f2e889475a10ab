/** The process-wide `ChannelStore` on the process's chat API client. */
import { chatApiClient } from "../chat-api/client";
import { createChannelStore } from "./channel-store";
import { ReactionLedger } from "./reaction-ledger";

/** The signed-in user's reaction changes in flight (see reaction-ledger). */
export const reactionLedger = new ReactionLedger();
export const channelStore = createChannelStore({ api: chatApiClient, reactionLedger });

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
export { applyReactionChange, reactionOpFor, ReactionLedger, type ReactionOp } from "./reaction-ledger";
