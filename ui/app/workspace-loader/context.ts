/**
 * What the loader's parts (loads, selection rules, real-time wiring) need
 * from the loader that owns them: the latest inputs and state, the scope a
 * load starts under, and the dependencies fixed for the loader's life.
 */
import type { ChatApiClient } from "../../messaging/chat-api/client";
import type { ChannelStore } from "../../messaging/store/channel-store";
import type { RealtimeConnection } from "../../realtime/connection";
import type { LoaderActions, LoaderInputs, WorkspaceLoaderState } from "./loader-state";

export type LoaderConnection = Pick<
  RealtimeConnection,
  "connect" | "disconnect" | "joinChannel" | "markChannelAsRead" | "subscribe" | "addReconnectListener"
>;

export interface WorkspaceLoaderDependencies {
  chatApi: Pick<ChatApiClient, "listChannels" | "queryPresence" | "createDirectMessage">;
  channelStore: ChannelStore;
  connection: LoaderConnection;
  workspaceBaseUrl?: string;
  askNotificationPermission?: () => Promise<void>;
  random?: () => number;
  sleep?: (ms: number) => Promise<void>;
  now?: () => number;
}

export interface LoaderContext {
  readonly deps: WorkspaceLoaderDependencies;
  readonly inputs: LoaderInputs;
  /** The root's actions; null until the first update. */
  readonly actions: LoaderActions | null;
  readonly state: WorkspaceLoaderState;
  /** Whether the token's workspace is (still) one of the user's workspaces. */
  readonly isActiveOrgAccessible: boolean;
  /** Signed in, with an accessible workspace, and no switch under way. */
  readonly ready: boolean;
  /** The scope a load started now belongs to; it changes with the session, the workspace and the loader's life. */
  readonly scope: string;
  isStale(scope: string): boolean;
  set(patch: Partial<WorkspaceLoaderState>): void;
  now(): number;
  /** An address on the workspace API. */
  workspaceUrl(...pieces: string[]): string;
}
