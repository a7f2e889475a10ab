/**
 * The channel selection rules: open "general" when nothing is selected, move
 * away from a channel the service reports gone or that is not part of the
 * workspace, and bootstrap the open channel (and join it on the socket) when
 * the selection becomes openable.
 */
import type { Channel } from "../../messaging/chat-api/wire";
import { fallbackChannel } from "./channel-list";
import type { LoaderContext } from "./context";
import type { LoaderActions } from "./loader-state";
import { Triggers } from "./triggers";

export class SelectionRules {
  private readonly keys = new Triggers();
  private staleSelectionKey: string | null = null;

  constructor(private readonly context: LoaderContext) {}

  /** Forgets what was already acted on (a new activation of the loader). */
  reset(): void {
    this.keys.clear();
    this.staleSelectionKey = null;
  }

  apply(actions: LoaderActions): void {
    const context = this.context;
    const { channelId, view, token, userId, transitioning } = context.inputs;
    const { channels, hasLoadedChannels } = context.state;
    const store = context.deps.channelStore;

    // A channel the service reports gone (404/410) while it is open.
    const storeState = store.getState();
    if (channelId && storeState.channelId === channelId && (storeState.errorStatus === 404 || storeState.errorStatus === 410)) {
      console.warn("[MainApp] Selected channel is unavailable in this workspace, refreshing channel list:", channelId);
      actions.closeThreadPanel();
      store.getState().clear();
      context.set({ hasLoadedChannels: false, reloadCounter: context.state.reloadCounter + 1 });
      this.selectFallback(
        actions,
        channels.filter((channel) => channel.id !== channelId),
      );
      return;
    }

    const inList = channelId ? channels.some((channel) => channel.id === channelId) : false;
    if (!channelId && !view && channels.length > 0) {
      const general = channels.find((channel) => channel.name.toLowerCase() === "general");
      if (general && this.keys.changed("default-selection", general.id)) actions.selectChannel(general.id);
    } else {
      this.keys.forget("default-selection");
    }

    if (channelId && hasLoadedChannels && !inList) {
      const key = `${channelId}|${channels.map((channel) => channel.id).join(",")}`;
      if (this.staleSelectionKey !== key) {
        this.staleSelectionKey = key;
        console.warn("[MainApp] Selected channel is not part of the active workspace, clearing stale selection:", channelId);
        actions.closeThreadPanel();
        store.getState().clear();
        this.selectFallback(actions, channels);
      }
    }

    const openable = Boolean(channelId && inList && token && userId && context.isActiveOrgAccessible && !transitioning);
    const openingKey = channelId ? `${channelId}|${openable}|${token}|${userId}` : "none";
    if (this.keys.changed("opening", openingKey)) {
      if (channelId && openable) {
        console.info("[MainApp] Channel changed, bootstrapping data for:", channelId.slice(0, 8));
        void store.getState().bootstrap(channelId, token, userId as string);
        context.deps.connection.joinChannel(channelId);
      } else if (!channelId) {
        console.info("[MainApp] No channel selected, clearing active channel state");
        store.getState().clear();
      }
    }
  }

  private selectFallback(actions: LoaderActions, channels: readonly Channel[]): void {
    const fallback = fallbackChannel(channels);
    if (fallback) actions.selectChannel(fallback.id);
    else actions.goHome();
  }
}
