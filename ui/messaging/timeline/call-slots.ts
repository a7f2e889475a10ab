/**
 * Where the calls feature plugs into the channel view: the header's start
 * buttons and the banner under the header. Messaging does not know calls;
 * the calls module fills these slots when it loads.
 */
import type { ComponentType } from "react";

export interface ChannelCallSlots {
  /** The header's call buttons for a channel. */
  headerButtons?: ComponentType<{ channelId: string }>;
  /** The call banner (and call notices) under the header; `loading` is true while the timeline loads. */
  banner?: ComponentType<{ channelId: string; loading: boolean }>;
}

export const channelCallSlots: ChannelCallSlots = {};
