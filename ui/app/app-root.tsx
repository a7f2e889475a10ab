import { useCallback, useEffect, useMemo, useState } from "react";
import { useNavigate, useRouter, useSearch } from "@tanstack/react-router";
import { classifyWorkspace } from "../accounts/access/billing-access";
import { LogOut } from "lucide-react";
import { Button } from "../components/button";
import { StatePage } from "../components/states";
import { TooltipProvider } from "../components/tooltip";
import { applyDarkScheme, storedTheme, THEME_KEY, toggledTheme, type Theme } from "../components/theme";
import { realtimeConnection } from "../realtime";
import { useAppNavigate } from "./router";
import { ROOT_SEARCH_KEYS, compactSearch, pickSearch, type RootSearch } from "./search";
import type { InvitationPrompt } from "../accounts/invitations/invitation-prompt";
import { claimedOrgId, decodeTokenClaims, pageStores, rememberActiveWorkspace, storedToken, storedUserId } from "./session";
import { sessionEffects } from "./session-effects";
import { createSessionOperations, revocationAction, type SignOutOptions } from "./session-operations";
import { InvitationLinkCheck } from "../accounts/invitations/invitation-link-prompt";
import { reportEmptySlot, shellViews } from "./shell-views";
import { SidebarDataProvider, type SidebarData } from "./sidebar-data";
import { addressWithoutInvitation, clearedWorkspaceAddress, navigateView, type ViewNavigation } from "./workspace-address";
import { activeWorkspaceId, currentRole } from "./workspace-contract";
import { useWorkspaceLoader } from "./workspace-loader/use-workspace-loader";
import { handleOrgSwitch } from "../accounts/workspaces/org-switch";
import { handleUpdateProfile } from "../accounts/settings/update-profile";
import { SessionEndedDialog } from "../accounts/settings/session-ended-dialog";
import { leaveWorkspace } from "../accounts/workspaces/leave-workspace";
import { useDeepLinkSwitcher } from "./deep-links";
import { WorkspaceShell } from "./workspace-shell";
import { closeThread, useThreadPanel } from "../messaging/threads";
import "../accounts/account-views";
import "../messaging/channels";

type SettingsTab = "overview" | "members";

interface DialogFlags {
  createChannel: boolean;
  createWorkspace: boolean;
  settings: SettingsTab | null;
  profile: boolean;
}

const NO_DIALOGS: DialogFlags = { createChannel: false, createWorkspace: false, settings: null, profile: false };

/** The screen of "/": the session's workspace, its loader and its shell. */
export function AppRoot() {
  const rawSearch = useSearch({ strict: false }) as Record<string, unknown>;
  const search: RootSearch = useMemo(() => pickSearch(rawSearch, ROOT_SEARCH_KEYS), [rawSearch]);
  const routerNavigate = useNavigate();
  const router = useRouter();
  const appNavigate = useAppNavigate();
  /** The address at the moment a handler runs (not at the last render). */
  const currentSearch = useCallback(
    (): RootSearch => pickSearch(router.state.location.search as Record<string, unknown>, ROOT_SEARCH_KEYS),
    [router],
  );

  // 1. The root's own state.
  const [token, setToken] = useState<string | null>(() => storedToken());
  const [userId] = useState<string | null>(() => storedUserId());
  const [theme, setTheme] = useState<Theme>(() => storedTheme());
  const [dialogs, setDialogs] = useState<DialogFlags>(NO_DIALOGS);
  /** The invitation prompt of a signed-in user (an invitation link opened while a session exists), with its error line. */
  const [invitationPrompt, setInvitationPrompt] = useState<InvitationPrompt | null>(null);
  const [invitationError, setInvitationError] = useState<string | null>(null);
  const [transitioning, setTransitioning] = useState(false);
  const threadMessageId = useThreadPanel((state) => state.selected?.messageId ?? null);
  const [, setComposerText] = useState("");

  /** Replaces the address's search part (never a new history entry). */
  const replaceSearch = useCallback(
    (next: (current: RootSearch) => RootSearch) => {
      void routerNavigate({ to: "/", search: compactSearch(next(currentSearch())), replace: true } as never);
    },
    [routerNavigate, currentSearch],
  );

  const closeThreadPanel = closeThread;

  const goToView = useCallback(
    (action: ViewNavigation) => {
      const result = navigateView(currentSearch(), action);
      if (result.closesThread) closeThreadPanel();
      replaceSearch(() => result.search);
    },
    [closeThreadPanel, replaceSearch, currentSearch],
  );

  const operations = useMemo(
    () =>
      createSessionOperations({
        effects: sessionEffects,
        stores: pageStores(),
        navigate: appNavigate,
        classifyWorkspace,
        inviteToken: () => currentSearch().inviteToken,
        root: {
          setTransitioning,
          setToken,
          closeThreadPanel,
          clearComposer: () => setComposerText(""),
          clearInvitationPrompt: () => {
            setInvitationPrompt(null);
            setInvitationError(null);
          },
          closeDialogs: () => setDialogs(NO_DIALOGS),
          clearWorkspaceAddress: () => replaceSearch(clearedWorkspaceAddress),
        },
      }),
    [appNavigate, closeThreadPanel, replaceSearch, currentSearch],
  );

  // 2. The workspace of the token.
  const claimedOrg = useMemo(() => claimedOrgId(decodeTokenClaims(token)), [token]);

  // 4. The workspace loader.
  const loader = useWorkspaceLoader({
    token,
    userId,
    orgId: claimedOrg,
    channelId: search.channelId,
    view: search.view,
    transitioning,
    navigateView: goToView,
    clearSelection: () => replaceSearch((current) => ({ ...current, channelId: undefined })),
    closeThreadPanel,
    handleSessionInvalid: operations.handleSessionInvalid,
  });

  const activeOrgId = activeWorkspaceId(token, claimedOrg, loader);

  // Keep "orgId" equal to the active workspace while a token is stored.
  useEffect(() => {
    if (token) rememberActiveWorkspace(activeOrgId);
  }, [token, activeOrgId]);

  /** Shows a prompt; the invitation leaves the address so its check does not run twice. */
  const showInvitationPrompt = useCallback(
    (prompt: InvitationPrompt) => {
      setInvitationPrompt(prompt);
      if (currentSearch().inviteToken) replaceSearch(addressWithoutInvitation);
    },
    [currentSearch, replaceSearch],
  );

  const dismissInvitationPrompt = useCallback(() => {
    setInvitationPrompt(null);
    setInvitationError(null);
    if (currentSearch().inviteToken) replaceSearch(addressWithoutInvitation);
  }, [currentSearch, replaceSearch]);

  // `createOrg=true` opens the create-workspace dialog and leaves the address.
  useEffect(() => {
    if (search.createOrg !== "true") return;
    // eslint-disable-next-line react-hooks/set-state-in-effect
    setDialogs((flags) => ({ ...flags, createWorkspace: true }));
    replaceSearch((current) => ({ ...current, createOrg: undefined }));
  }, [search.createOrg, replaceSearch]);

  // Every theme change reaches the page and the persistent store.
  useEffect(() => {
    applyDarkScheme(theme === "dark");
    localStorage.setItem(THEME_KEY, theme);
  }, [theme]);

  // A revoked workspace hands over to the replacement session.
  useEffect(
    () =>
      realtimeConnection.callbacks.subscribe("workspaceAccessRevoked", (orgId, replacementToken, replacementOrgId) => {
        const action = revocationAction(activeOrgId, { orgId, replacementToken, replacementOrgId });
        if (action.kind === "session-invalid") operations.handleSessionInvalid();
        if (action.kind !== "transition") return;
        void operations.runSessionTransition(action.token, action.orgId).catch((error: unknown) => {
          console.error("[MainApp] Session transition failed:", error);
        });
      }),
    [operations, activeOrgId],
  );

  // The service ended this window's session (for example a password change elsewhere).
  const [sessionEnded, setSessionEnded] = useState(false);
  useEffect(() => realtimeConnection.callbacks.subscribe("sessionEnded", () => setSessionEnded(true)), []);

  // Membership changes reload the workspace list, and the members of the open workspace.
  const { loadWorkspaceList, loadMembers } = loader;
  useEffect(
    () =>
      realtimeConnection.addMembershipListener((change) => {
        loadWorkspaceList();
        if (change.orgId !== null && change.orgId === activeOrgId) loadMembers();
      }),
    [loadWorkspaceList, loadMembers, activeOrgId],
  );

  const signOut = useCallback(
    (options?: SignOutOptions) =>
      void operations.signOut(
        // Only a sign-out that continues with an invitation names its own token; a click event is no option.
        typeof options?.redirectTo === "string"
          ? { inviteToken: options.inviteToken, redirectTo: options.redirectTo }
          : { inviteToken: currentSearch().inviteToken },
      ),
    [operations, currentSearch],
  );

  const sidebarData: SidebarData = {
    channels: loader.regularChannels,
    directMessages: loader.directMessageChannels,
    members: loader.orgMembers,
    presence: loader.presence,
    workspaces: loader.userOrganizations,
    selectedChannelId: search.channelId ?? null,
    currentUserId: userId,
    currentUser: loader.currentUser,
    workspaceId: activeOrgId,
    workspaceName: loader.currentOrgName,
    currentRole: currentRole(loader.userOrganizations, activeOrgId),
    token,
    theme,
    view: search.view ?? null,
    boardId: search.boardId ?? null,
    pendingInvitationCount: loader.pendingInvitations.length,
    settingsOpen: dialogs.settings !== null,
    navigate: goToView,
    openCreateChannel: () => setDialogs((flags) => ({ ...flags, createChannel: true })),
    createDirectMessage: loader.createDirectMessage,
    channelCreated: loader.channelCreated,
    channelUpdated: loader.channelUpdated,
    channelDeleted: loader.channelDeleted,
    openCreateWorkspace: () => setDialogs((flags) => ({ ...flags, createWorkspace: true })),
    toggleTheme: () => setTheme(toggledTheme),
    openProfile: () => setDialogs((flags) => ({ ...flags, profile: true })),
    openSettings: (tab = "overview") => setDialogs((flags) => ({ ...flags, settings: tab })),
    signOut,
    membersUpdated: loader.loadMembers,
    updateProfile: (firstName, lastName) =>
      handleUpdateProfile({ token, replaceCurrentUser: loader.replaceCurrentUser, sessionInvalid: operations.handleSessionInvalid }, firstName, lastName),
    workspacesUpdated: loader.loadWorkspaceList,
    switchWorkspace: (orgId) =>
      handleOrgSwitch(orgId, {
        token,
        currentOrgId: activeOrgId,
        workspaces: loader.userOrganizations,
        theme,
        handleSessionInvalid: operations.handleSessionInvalid,
        beginWorkspaceSwitch: loader.beginWorkspaceSwitch,
        runSessionTransition: operations.runSessionTransition,
        workspaceGone: () => loader.loadWorkspaceList(),
      }),
    leaveWorkspace: (orgId) =>
      leaveWorkspace(orgId, { token, handleSessionInvalid: operations.handleSessionInvalid, runSessionTransition: operations.runSessionTransition }),
    sessionInvalid: operations.handleSessionInvalid,
    showInvitationPrompt,
    setInvitationError,
    dismissInvitationPrompt,
  };
  useDeepLinkSwitcher(activeOrgId, sidebarData.switchWorkspace);

  const noWorkspaces =
    activeOrgId === null &&
    token !== null &&
    loader.currentUser !== null &&
    loader.hasLoadedOrganizations &&
    loader.userOrganizations.length === 0;

  const Recovery = shellViews.invitations;
  const {
    createChannelDialog: CreateChannelDialog,
    profileDialog: ProfileDialog,
    createWorkspaceDialog: CreateWorkspaceDialog,
    workspaceSettingsDialog: WorkspaceSettingsDialog,
    invitationPrompt: InvitationPromptView,
  } = shellViews;
  if (dialogs.createChannel && !CreateChannelDialog) reportEmptySlot("createChannelDialog");
  if (dialogs.createWorkspace && !CreateWorkspaceDialog) reportEmptySlot("createWorkspaceDialog");
  if (dialogs.profile && !ProfileDialog) reportEmptySlot("profileDialog");
  if (dialogs.settings !== null && !WorkspaceSettingsDialog) reportEmptySlot("workspaceSettingsDialog");
  if (invitationPrompt && !InvitationPromptView) reportEmptySlot("invitationPrompt");
  if (noWorkspaces && !Recovery) reportEmptySlot("invitations");
  const close = (flag: keyof DialogFlags) => () => setDialogs((flags) => ({ ...flags, [flag]: flag === "settings" ? null : false }));

  return (
    <TooltipProvider delayDuration={300}>
      <SidebarDataProvider value={sidebarData}>
        <InvitationLinkCheck inviteToken={search.inviteToken} />
        {noWorkspaces ? (
          Recovery ? (
            <Recovery mode="no-workspaces" />
          ) : (
            <StatePage
              title="No active workspaces yet"
              description="Create a new workspace to continue, or ask an admin to invite you."
              actions={
                <Button variant="outline" onClick={() => signOut()}>
                  <LogOut />
                  Sign out
                </Button>
              }
            />
          )
        ) : (
          <WorkspaceShell
            channelId={search.channelId}
            view={search.view}
            threadOpen={threadMessageId !== null}
            hasLoadedChannels={loader.hasLoadedChannels}
            channelLoadError={loader.channelLoadError ?? loader.workspaceListError}
            isRetrying={loader.isRetryingWorkspaceLoad}
            selectedChannelName={loader.selectedChannel?.name ?? null}
            onRetry={loader.retryWorkspaceLoad}
            onGoHome={() => goToView({ kind: "home" })}
          />
        )}
        {CreateWorkspaceDialog && (
          <CreateWorkspaceDialog
            open={dialogs.createWorkspace}
            onClose={close("createWorkspace")}
            onCreated={() => {
              // The dialog stored the new workspace's session; the transition opens it.
              const created = storedToken();
              if (created) void operations.runSessionTransition(created, claimedOrgId(decodeTokenClaims(created)));
            }}
          />
        )}
        {!noWorkspaces && (
          <>
            {CreateChannelDialog && <CreateChannelDialog open={dialogs.createChannel} onClose={close("createChannel")} />}
            {ProfileDialog && <ProfileDialog open={dialogs.profile} onClose={close("profile")} />}
            {WorkspaceSettingsDialog && (
              <WorkspaceSettingsDialog
                open={dialogs.settings !== null}
                initialTab={dialogs.settings ?? "overview"}
                onClose={close("settings")}
              />
            )}
          </>
        )}
        <SessionEndedDialog
          open={sessionEnded}
          onSignIn={() => {
            setSessionEnded(false);
            operations.handleSessionInvalid();
          }}
        />
        {invitationPrompt && InvitationPromptView && (
          <InvitationPromptView
            inviteToken={invitationPrompt.token}
            prompt={invitationPrompt}
            error={invitationError}
            onClose={dismissInvitationPrompt}
          />
        )}
      </SidebarDataProvider>
    </TooltipProvider>
  );
}
