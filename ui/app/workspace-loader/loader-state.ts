/**
 * The workspace loader's state, its inputs from the app root and the actions
 * it may take on the root. Pure data, shared by the loads, the selection
 * rules and the real-time wiring.
 */
import type { Presence, ReadMarks } from "./channel-list";
import type { Channel } from "../../messaging/chat-api/wire";

export interface OrgMember {
  id: string;
  presence: Presence;
  [field: string]: unknown;
}

export interface WorkspaceListEntry {
  id: string;
  name: string;
  role: string;
  [field: string]: unknown;
}

export interface CurrentUser {
  email: string;
  first_name: string;
  last_name: string;
  [field: string]: unknown;
}

export interface WorkspaceLoaderState {
  channels: Channel[];
  orgMembers: OrgMember[];
  userOrganizations: WorkspaceListEntry[];
  repairNeededOrganizations: unknown[];
  pendingInvitations: unknown[];
  hasLoadedOrganizations: boolean;
  hasLoadedPendingInvitations: boolean;
  hasLoadedChannels: boolean;
  channelLoadError: string | null;
  /** Set when the workspace list could not be loaded; the list then stays "not loaded" and the workspace is kept. */
  workspaceListError: string | null;
  isRetryingWorkspaceLoad: boolean;
  currentOrgName: string;
  currentUser: CurrentUser | null;
  presence: Record<string, Presence>;
  reloadCounter: number;
  readMarks: ReadMarks;
}

/** What the app root hands the loader on every render. */
export interface LoaderInputs {
  token: string | null;
  userId: string | null;
  /** The token's workspace claim. */
  orgId: string | null;
  channelId: string | undefined;
  view: string | undefined;
  transitioning: boolean;
  /** Whether the window has the input focus; the open channel is only read while it does (default true). */
  windowFocused?: boolean;
}

/** What the loader may do to the app root. */
export interface LoaderActions {
  selectChannel(channelId: string): void;
  goHome(): void;
  clearSelection(): void;
  closeThreadPanel(): void;
  handleSessionInvalid(): void;
}

export const DEFAULT_ORG_NAME = "Orbisk";
export const CHANNEL_LOAD_ERROR = "We could not load this workspace right now.";
export const WORKSPACE_LIST_LOAD_ERROR = "We could not load your workspaces right now.";

export const initialLoaderState = (): WorkspaceLoaderState => ({
  channels: [],
  orgMembers: [],
  userOrganizations: [],
  repairNeededOrganizations: [],
  pendingInvitations: [],
  hasLoadedOrganizations: false,
  hasLoadedPendingInvitations: false,
  hasLoadedChannels: false,
  channelLoadError: null,
  workspaceListError: null,
  isRetryingWorkspaceLoad: false,
  currentOrgName: DEFAULT_ORG_NAME,
  currentUser: null,
  presence: {},
  reloadCounter: 0,
  readMarks: new Map(),
});

export const NO_INPUTS: LoaderInputs = {
  token: null,
  userId: null,
  orgId: null,
  channelId: undefined,
  view: undefined,
  transitioning: false,
};

/** False without a workspace; true until the workspace list has loaded; then whether it lists the workspace. */
export function isOrgAccessible(
  orgId: string | null,
  state: Pick<WorkspaceLoaderState, "hasLoadedOrganizations" | "userOrganizations">,
): boolean {
  if (!orgId) return false;
  return !state.hasLoadedOrganizations || state.userOrganizations.some((org) => org.id === orgId);
}
