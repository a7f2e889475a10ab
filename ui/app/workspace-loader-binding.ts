/**
 * The app root reaches the workspace loader through this binding, so the
 * root does not depend on the loader's module layout. The loader module
 * provides its hook here when it is imported by the entry.
 */
import type { UseWorkspaceLoader, WorkspaceLoaderResult } from "./workspace-contract";

const NOTHING_LOADED: WorkspaceLoaderResult = {
  channels: [],
  regularChannels: [],
  directMessageChannels: [],
  orgMembers: [],
  userOrganizations: [],
  pendingInvitations: [],
  hasLoadedOrganizations: false,
  hasLoadedPendingInvitations: false,
  hasLoadedChannels: false,
  isActiveOrgAccessible: true,
  channelLoadError: null,
  isRetryingWorkspaceLoad: false,
  currentOrgName: "Orbisk",
  currentUser: null,
  selectedChannel: null,
  loadChannels: () => {},
  loadMembers: () => {},
  loadWorkspaceList: () => {},
  retryWorkspaceLoad: () => {},
  handleOrgSwitch: async () => false,
};

let loaderHook: UseWorkspaceLoader = () => NOTHING_LOADED;

/** Installs the workspace loader's hook; called once at start-up, before the first render. */
export function provideWorkspaceLoader(hook: UseWorkspaceLoader): void {
  loaderHook = hook;
}

/** The loader of the app root. */
export function useWorkspaceLoader(...args: Parameters<UseWorkspaceLoader>): WorkspaceLoaderResult {
  return loaderHook(...args);
}
