/**
 * The workspace loader as the app root uses it: one loader per mounted root,
 * fed the root's inputs after every render, disposed (dropping late answers
 * and closing the connection) when the root goes away.
 */
import { useEffect, useMemo, useState } from "react";
import { useStore } from "zustand";
import { chatApiClient } from "../../messaging/chat-api/client";
import type { Channel } from "../../messaging/chat-api/wire";
import { channelStore } from "../../messaging/store";
import { useWindowFocus } from "../../messaging/unread/use-window-focus";
import { askNotificationPermissionEarly } from "../../platform/notify";
import { realtimeConnection } from "../../realtime";
import { directMessageChannels, regularChannels } from "./channel-list";
import {
  isOrgAccessible,
  type CurrentUser,
  WorkspaceLoader,
  type LoaderInputs,
  type WorkspaceLoaderDependencies,
  type WorkspaceLoaderState,
} from "./loader";

export type LoaderNavigation = { kind: "channel"; channelId: string } | { kind: "home" };

export interface WorkspaceLoaderHookInputs extends LoaderInputs {
  navigateView(action: LoaderNavigation): void;
  clearSelection(): void;
  closeThreadPanel(): void;
  handleSessionInvalid(): void;
}

export interface WorkspaceLoaderView extends WorkspaceLoaderState {
  isActiveOrgAccessible: boolean;
  regularChannels: Channel[];
  directMessageChannels: Channel[];
  selectedChannel: Channel | null;
  selectedChannelUnreadCount: number;
  loadChannels(): void;
  loadMembers(): void;
  loadWorkspaceList(): void;
  replaceCurrentUser(user: CurrentUser): void;
  retryWorkspaceLoad(): void;
  createDirectMessage(otherUserId: string): Promise<void>;
  channelCreated(channel: Channel): void;
  channelUpdated(changes: Partial<Channel>): void;
  channelDeleted(): void;
  clearSessionAndDisconnect(): void;
  /** Called by the workspace switch once the service granted the new workspace. */
  beginWorkspaceSwitch(orgId: string): void;
  /** Adds a listener run on every reconnect (task boards reload through it). */
  addRefreshListener(listener: () => void): () => void;
}

export const processLoaderDependencies = (): WorkspaceLoaderDependencies => ({
  chatApi: chatApiClient,
  channelStore,
  connection: realtimeConnection,
  askNotificationPermission: askNotificationPermissionEarly,
});

export function useWorkspaceLoader(
  inputs: WorkspaceLoaderHookInputs,
  dependencies: () => WorkspaceLoaderDependencies = processLoaderDependencies,
): WorkspaceLoaderView {
  // One loader per mounted root; the dependencies are fixed for its life.
  const [loader] = useState(() => new WorkspaceLoader(dependencies()));

  useEffect(() => {
    loader.activate();
    return () => loader.dispose();
  }, [loader]);

  const { token, userId, orgId, channelId, view, transitioning } = inputs;
  const windowFocused = useWindowFocus();
  useEffect(() => {
    loader.update(
      { token, userId, orgId, channelId, view, transitioning, windowFocused },
      {
        selectChannel: (id) => inputs.navigateView({ kind: "channel", channelId: id }),
        goHome: () => inputs.navigateView({ kind: "home" }),
        clearSelection: () => inputs.clearSelection(),
        closeThreadPanel: () => inputs.closeThreadPanel(),
        handleSessionInvalid: () => inputs.handleSessionInvalid(),
      },
    );
  });

  const state = useStore(loader.store);

  const derived = useMemo(() => {
    const selectedChannel = channelId ? (state.channels.find((channel) => channel.id === channelId) ?? null) : null;
    return {
      isActiveOrgAccessible: isOrgAccessible(orgId, state),
      regularChannels: regularChannels(state.channels),
      directMessageChannels: directMessageChannels(state.channels),
      selectedChannel,
      selectedChannelUnreadCount: selectedChannel?.unread_count ?? 0,
    };
  }, [state, orgId, channelId]);

  const operations = useMemo(
    () => ({
      loadChannels: () => void loader.loadChannels(),
      loadMembers: () => void loader.loadMembers(),
      loadWorkspaceList: () => void loader.loadWorkspaceList(),
      replaceCurrentUser: (user: CurrentUser) => loader.replaceCurrentUser(user),
      retryWorkspaceLoad: () => loader.retryWorkspaceLoad(),
      createDirectMessage: async (otherUserId: string) => loader.createDirectMessage(otherUserId),
      channelCreated: (channel: Channel) => loader.channelCreated(channel),
      channelUpdated: (changes: Partial<Channel>) => loader.channelUpdated(changes),
      channelDeleted: () => loader.channelDeleted(),
      clearSessionAndDisconnect: () => loader.clearSessionAndDisconnect(),
      beginWorkspaceSwitch: (id: string) => loader.beginWorkspaceSwitch(id),
      addRefreshListener: (listener: () => void) => loader.refreshListeners.add(listener),
    }),
    [loader],
  );

  return { ...state, ...derived, ...operations };
}
