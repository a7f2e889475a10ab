/**
 * What the app root and the workspace shell use of the workspace loader: its
 * lists, flags and operations. The loader fills it; the shell publishes it to
 * every view through the `SidebarDataProvider`.
 */
import type { WorkspaceRecord } from "../accounts/workspaces/workspace-tiles";

/** The signed-in user as "/auth/me" answers it. */
export interface UserRecord {
  id?: string;
  email: string;
  first_name: string;
  last_name: string;
}

/** A channel of the workspace as far as the shell reads it (the chat service's record, snake_case). */
export interface ShellChannel {
  id: string;
  name: string;
  is_dm?: boolean;
  unread_count?: number;
}

export interface WorkspaceLoaderState {
  channels: ShellChannel[];
  regularChannels: ShellChannel[];
  directMessageChannels: ShellChannel[];
  orgMembers: unknown[];
  userOrganizations: WorkspaceRecord[];
  pendingInvitations: unknown[];
  hasLoadedOrganizations: boolean;
  hasLoadedPendingInvitations: boolean;
  hasLoadedChannels: boolean;
  isActiveOrgAccessible: boolean;
  channelLoadError: string | null;
  isRetryingWorkspaceLoad: boolean;
  currentOrgName: string;
  currentUser: UserRecord | null;
  selectedChannel: ShellChannel | null;
}

export interface WorkspaceLoaderOperations {
  loadChannels(): void;
  loadMembers(): void;
  loadWorkspaceList(): void;
  retryWorkspaceLoad(): void;
  /** Switches to another workspace; answers whether it went through (or was already open). */
  handleOrgSwitch(orgId: string): Promise<boolean>;
}

export type WorkspaceLoaderResult = WorkspaceLoaderState & WorkspaceLoaderOperations;

/** The display name: first and last name joined by one space. */
export function displayName(user: Pick<UserRecord, "first_name" | "last_name"> | null): string {
  if (!user) return "";
  return [user.first_name, user.last_name].filter((part) => part && part.trim() !== "").join(" ");
}

/** The role of the active workspace in the list, "member" when it is not there. */
export function currentRole(workspaces: readonly WorkspaceRecord[], orgId: string | null): string {
  return workspaces.find((w) => w.id === orgId)?.role ?? "member";
}

/**
 * The active workspace: none without a token or an `orgId` claim; once the
 * list has loaded, none when the workspace is not accessible; else the claim.
 */
export function activeWorkspaceId(
  token: string | null,
  claimedOrg: string | null,
  list: { hasLoadedOrganizations: boolean; isActiveOrgAccessible: boolean },
): string | null {
  if (!token || !claimedOrg) return null;
  if (list.hasLoadedOrganizations && !list.isActiveOrgAccessible) return null;
  return claimedOrg;
}

/** What the app root hands the workspace loader. */
export interface WorkspaceLoaderInputs {
  token: string | null;
  userId: string | null;
  /** The token's workspace claim; the loader decides whether it is accessible. */
  orgId: string | null;
  channelId: string | undefined;
  view: string | undefined;
  boardId: string | undefined;
  /** Changes the workspace address (replacing the history entry). */
  navigateView: (action: import("./workspace-address").ViewNavigation) => void;
  /** Clears `channelId` (and `view`/`boardId` when asked) without another navigation rule. */
  clearSelection: () => void;
  closeThreadPanel: () => void;
  theme: "light" | "dark";
  transitioning: boolean;
  handleSessionInvalid: () => void;
  runSessionTransition: (token: string, orgId: string | null) => Promise<void>;
}

export type UseWorkspaceLoader = (inputs: WorkspaceLoaderInputs) => WorkspaceLoaderResult;
