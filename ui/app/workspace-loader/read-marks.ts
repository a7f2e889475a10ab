/**
 * Unread state of the open channel: marks it read when it opens with unread
 * messages or its latest message changes, and raises the local read mark for
 * messages that arrive or are caught up while it is open.
 */
import type { Channel } from "../../messaging/chat-api/wire";
import { selectLatestSeq } from "../../messaging/store/channel-store";
import { latestSeqOfChannel, markReadInList, raiseMark } from "./channel-list";
import type { LoaderContext } from "./context";

export class OpenChannelReader {
  private lastSeen: { channelId: string; record: Channel; latest: number | null } | null = null;

  constructor(private readonly context: LoaderContext) {}

  reset(): void {
    this.lastSeen = null;
  }

  /** Sends a read receipt up to `seq` and remembers it locally, so older unread counts stay hidden. */
  readUpTo(channelId: string, seq: number): void {
    const context = this.context;
    context.set({ readMarks: raiseMark(context.state.readMarks, channelId, seq) });
    context.deps.connection.markChannelAsRead(channelId, { timestamp: context.now(), lastReadSeq: seq });
  }

  /** Marks the open channel read when it shows unread messages; runs on every change, acts once per change of channel, record or latest message. */
  markOpenChannelRead(): void {
    const context = this.context;
    const { channelId } = context.inputs;
    const record = channelId ? context.state.channels.find((channel) => channel.id === channelId) : undefined;
    if (!channelId || !record) {
      this.lastSeen = null;
      return;
    }
    if (context.inputs.windowFocused === false) {
      // Unread messages of the open channel stay unread until the user is back.
      this.lastSeen = null;
      return;
    }
    const storeState = context.deps.channelStore.getState();
    const latest = storeState.channelId === channelId ? selectLatestSeq(storeState) : null;
    const previous = this.lastSeen;
    if (previous && previous.channelId === channelId && previous.record === record && previous.latest === latest) return;
    this.lastSeen = { channelId, record, latest };
    const unread = record.unread_count ?? 0;
    if (!(unread > 0)) return;
    console.info(`[MainApp] Channel ${record.name} has ${unread} unread, marking as read`);
    const s = latest ?? latestSeqOfChannel(record);
    if (s > 0) this.readUpTo(channelId, s);
    else context.deps.connection.markChannelAsRead(channelId, context.now());
    context.set({ channels: markReadInList(context.state.channels, channelId, s, new Date(context.now()).toISOString()) });
  }
}
