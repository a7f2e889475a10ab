/**
 * The loader's side of the real-time connection: connects while the
 * workspace is ready, applies channel-level events (unread counts, new
 * messages, presence, deleted channels, new memberships) to the loader's
 * state, and on every reconnect reloads the channel list and catches the open
 * channel up.
 */
import type { WireMessage } from "../../messaging/chat-api/wire";
import { selectSyncedSeq } from "../../messaging/store/channel-store";
import { wireSequence } from "../../messaging/store/normalize";
import { readsOnArrival } from "../../messaging/unread/unread-model";
import { ListenerSet } from "../../realtime/registry";
import { channelGoneText, noticeChannelGone, type ChannelGone } from "../../messaging/channels/channel-notice";
import { sharedChannelChanges } from "../../messaging/channels/channel-model";
import { channelMembersChanged } from "../../messaging/channels/member-changes";
import { applyChannelChanges, applyNewMessage, applyUnread, mergePresence } from "./channel-list";
import type { LoaderContext } from "./context";
import type { ChannelListLoad } from "./loads";
import type { OpenChannelReader } from "./read-marks";

export class RealtimeWiring {
  /** Listeners told on every reconnect (the task boards reload through it). */
  readonly refreshListeners = new ListenerSet<[]>();
  private subscriptions: (() => void)[] = [];

  constructor(
    private readonly context: LoaderContext,
    private readonly channelList: ChannelListLoad,
    private readonly reader: OpenChannelReader,
  ) {}

  /** Connects and subscribes when the workspace is ready; otherwise clears the channel state and disconnects. */
  start(): void {
    this.stop();
    const context = this.context;
    const { token } = context.inputs;
    const { connection } = context.deps;
    if (!token || !context.ready) {
      context.set({ channels: [], orgMembers: [], presence: {}, channelLoadError: null, hasLoadedChannels: false });
      connection.disconnect();
      return;
    }
    connection.connect(token);
    void context.deps.askNotificationPermission?.().catch(() => undefined);
    void this.channelList.run();
    this.subscriptions = [
      connection.addReconnectListener(() => this.handleReconnect()),
      connection.subscribe("unread", (channelId, unreadCount, sequence) => {
        context.set({ channels: applyUnread(context.state.channels, context.state.readMarks, channelId, unreadCount, sequence) });
      }),
      connection.subscribe("message", (channelId, wire) => this.handleMessage(channelId, wire)),
      connection.subscribe("presenceBatch", (users) => context.set({ presence: mergePresence(context.state.presence, users) })),
      connection.subscribe("channelDeleted", (channelId) => this.handleChannelDeleted(channelId)),
      connection.subscribe("channelMembershipRemoved", (channelId, orgId) => {
        if (orgId === null || orgId === context.inputs.orgId) this.handleChannelDeleted(channelId, "removed");
      }),
      connection.subscribe("channelMembersChanged", (channelId) => channelMembersChanged(channelId)),
      connection.subscribe("channelUpdated", (channelId, record) => {
        context.set({ channels: applyChannelChanges(context.state.channels, channelId, sharedChannelChanges(record)) });
      }),
      connection.subscribe("channelMembershipAdded", (_channelId, orgId) => {
        if (orgId !== null && orgId === context.inputs.orgId) void this.channelList.run();
      }),
    ];
  }

  stop(): void {
    for (const unsubscribe of this.subscriptions) unsubscribe();
    this.subscriptions = [];
  }

  private handleReconnect(): void {
    console.info("[MainApp] WebSocket reconnected, refreshing channel metadata");
    void this.channelList.run();
    this.refreshListeners.run((error) => console.error("[MainApp] Refresh listener failed:", error));
    void this.catchUpOpenChannel();
  }

  private async catchUpOpenChannel(): Promise<void> {
    const context = this.context;
    const { channelId, token } = context.inputs;
    if (!channelId) return;
    const store = context.deps.channelStore;
    if (store.getState().channelId !== channelId) return;
    // From the gap-free mark, not the newest message held: one's own send answered over HTTP while
    // the socket was down may be newer than messages missed meanwhile.
    const latest = selectSyncedSeq(store.getState(), channelId);
    if (latest === null) return;
    const scope = context.scope;
    const highest = await store.getState().resync(channelId, token);
    if (context.isStale(scope) || highest <= latest) return;
    this.reader.readUpTo(channelId, highest);
  }

  private handleMessage(channelId: string, wire: WireMessage): void {
    const context = this.context;
    const readNow = readsOnArrival(context.inputs.channelId === channelId, context.inputs.windowFocused !== false);
    const seq = wireSequence(wire);
    if (readNow && seq > 0) this.reader.readUpTo(channelId, seq);
    context.set({ channels: applyNewMessage(context.state.channels, channelId, wire, readNow) });
  }

  /** A channel deleted by someone, or one the user was taken out of; the open one closes with a notice. */
  private handleChannelDeleted(channelId: string, reason: ChannelGone = "deleted"): void {
    const context = this.context;
    const gone = context.state.channels.find((channel) => channel.id === channelId);
    context.set({ channels: context.state.channels.filter((channel) => channel.id !== channelId) });
    const wasOpen = context.inputs.channelId === channelId;
    noticeChannelGone(channelId, channelGoneText(reason, gone && !gone.is_dm ? gone.name : null), wasOpen);
    if (wasOpen) {
      context.actions?.closeThreadPanel();
      context.actions?.clearSelection();
    }
  }
}
