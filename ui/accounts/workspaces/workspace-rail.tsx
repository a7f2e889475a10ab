import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { useStore } from "zustand";
import { DoorOpen, LogOut, Moon, Plus, Sun, UserRound, X } from "lucide-react";
import { useSidebarData } from "../../app/sidebar-data";
import { OrbiskMark } from "../../components/brand";
import { cn } from "../../components/cn";
import { Alert } from "../../components/alert";
import { ConfirmDialog } from "../../components/confirm-dialog";
import { Menu, MenuContent, MenuItem, MenuLabel, MenuSeparator, MenuTrigger } from "../../components/menu";
import { Tooltip } from "../../components/tooltip";
import type { Theme } from "../../components/theme";
import { channelToRestore, railShortcutIndex, rememberChannel } from "./last-channel";
import { workspaceInitials, workspaceTileColour, type WorkspaceRecord } from "./workspace-tiles";
import { dismissWorkspaceNotice, showWorkspaceNotice, workspaceNotice } from "./workspace-notice";
import { errorMessage } from "../../shared/error-message";
import { SELF_COLORS } from "../../messaging/rendering/authors";

const LEAVE_TITLE = "Leave this workspace?";
const LEAVE_TEXT =
  "You will lose access to this workspace immediately. If it is your current workspace, you will be moved to another active workspace or the recovery screen.";

export interface WorkspaceRailProps {
  workspaces: WorkspaceRecord[];
  currentWorkspaceId: string | null;
  currentUserName: string;
  currentUserEmail: string;
  theme: Theme;
  onSelectWorkspace: (orgId: string) => void;
  onToggleTheme: () => void;
  onOpenProfile: () => void;
  onSignOut: () => void;
  /** Opens the create-workspace dialog; the "Add organization" tile shows only with it. */
  onCreateWorkspace?: () => void;
}

/**
 * Remembers the open channel of the active workspace and, when a switch made it
 * active, opens the channel that was last open there.
 */
function useLastChannel() {
  const { workspaceId, selectedChannelId, channels, navigate } = useSidebarData();
  /** The channel a switch is reopening, until it is the open one. */
  const restoring = useRef<{ orgId: string; channelId: string; tries: number } | null>(null);
  useEffect(() => {
    if (!workspaceId) return;
    // Until the new workspace's list arrives the shell still holds the old one.
    const listed = channels.filter((c) => c.org_id === workspaceId).map((c) => c.id);
    if (listed.length === 0) return;
    const restore = channelToRestore(workspaceId, listed, selectedChannelId);
    if (restore) restoring.current = { orgId: workspaceId, channelId: restore, tries: 0 };
    const pending = restoring.current;
    if (pending && pending.orgId === workspaceId && listed.includes(pending.channelId)) {
      // A few tries: the loader's own first selection may land after ours.
      if (selectedChannelId !== pending.channelId && pending.tries < 3) {
        pending.tries += 1;
        navigate({ kind: "channel", channelId: pending.channelId });
        return;
      }
      restoring.current = null;
    }
    if (selectedChannelId && listed.includes(selectedChannelId)) rememberChannel(workspaceId, selectedChannelId);
  }, [workspaceId, selectedChannelId, channels, navigate]);
}

/**
 * Ctrl+1 … Ctrl+9 open the n-th workspace of the rail. The listener reads the
 * rail's latest workspaces and switch, which are in place before the screen
 * shows a render: a key pressed right after a switch is measured against the
 * workspace now open (an effect's later re-registration left a moment in which
 * the previous render's switch took Ctrl+1 for "already open" and did nothing).
 */
function useRailShortcuts(workspaces: readonly WorkspaceRecord[], select: (orgId: string) => void) {
  const latest = useRef({ workspaces, select });
  useLayoutEffect(() => {
    latest.current = { workspaces, select };
  });
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const index = railShortcutIndex(event);
      const target = index === null ? undefined : latest.current.workspaces[index];
      if (!target) return;
      event.preventDefault();
      latest.current.select(target.id);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);
}

/** "Leave workspace" with its confirmation; on success the session transition moves the window on. */
function LeaveWorkspaceDialog({ orgId, onClose }: { orgId: string | null; onClose: () => void }) {
  const { leaveWorkspace } = useSidebarData();
  const [busy, setBusy] = useState(false);
  const confirm = async () => {
    if (!orgId || !leaveWorkspace) return;
    setBusy(true);
    try {
      await leaveWorkspace(orgId);
    } catch (error) {
      showWorkspaceNotice(errorMessage(error, "Failed to leave workspace."));
    } finally {
      setBusy(false);
      onClose();
    }
  };
  return (
    <ConfirmDialog
      open={orgId !== null}
      title={LEAVE_TITLE}
      description={LEAVE_TEXT}
      confirmLabel="Leave workspace"
      tone="destructive"
      busy={busy}
      onConfirm={() => void confirm()}
      onClose={onClose}
    />
  );
}

/** The rail's notice (a workspace that could not be opened or left), until dismissed. */
function RailNotice() {
  const text = useStore(workspaceNotice, (state) => state.text);
  if (!text) return null;
  return (
    <div className="fixed bottom-4 left-20 z-50 flex max-w-sm items-start gap-2" data-workspace-notice>
      <Alert tone="warning">{text}</Alert>
      <button type="button" aria-label="Dismiss" onClick={dismissWorkspaceNotice} className="mt-2 text-muted-foreground hover:text-foreground">
        <X className="size-4" aria-hidden />
      </button>
    </div>
  );
}

/** The column of workspace tiles at the left of the workspace window, with the account menu at its foot. */
export function WorkspaceRail({
  workspaces,
  currentWorkspaceId,
  currentUserName,
  currentUserEmail,
  theme,
  onSelectWorkspace,
  onToggleTheme,
  onOpenProfile,
  onSignOut,
  onCreateWorkspace,
}: WorkspaceRailProps) {
  const data = useSidebarData();
  const createWorkspace = onCreateWorkspace ?? data.openCreateWorkspace;
  useLastChannel();
  useRailShortcuts(workspaces, onSelectWorkspace);
  const [leaving, setLeaving] = useState<string | null>(null);
  const initials = workspaceInitials(currentUserName || currentUserEmail || "?");
  return (
    <nav
      aria-label="Workspaces"
      className="hidden w-[72px] shrink-0 flex-col items-center gap-2 border-r border-border bg-surface py-3 md:flex"
    >
      <OrbiskMark className="mb-2 size-9" />
      <div className="flex w-full flex-col items-center gap-2 overflow-y-auto">
        {workspaces.map((workspace, index) => {
          const colour = workspaceTileColour(index, workspace.id, workspace.name);
          const current = workspace.id === currentWorkspaceId;
          return (
            <div key={workspace.id} className="relative flex w-full justify-center">
              <span
                aria-hidden
                className={cn(
                  "absolute left-0 top-1/2 w-1 -translate-y-1/2 rounded-r-full bg-ink transition-all",
                  current ? "h-8" : "h-0",
                )}
              />
              <Tooltip content={workspace.name} side="right">
                <button
                  type="button"
                  aria-label={`Switch to ${workspace.name}`}
                  aria-current={current ? "true" : undefined}
                  onClick={() => onSelectWorkspace(workspace.id)}
                  className={cn(
                    "flex size-11 items-center justify-center rounded-xl text-sm font-semibold transition-[border-radius,transform] hover:rounded-2xl active:scale-95",
                    current && "ring-2 ring-inset ring-ink",
                  )}
                  style={{ background: colour.background, color: colour.text }}
                >
                  {workspaceInitials(workspace.name)}
                </button>
              </Tooltip>
            </div>
          );
        })}
        <Tooltip content="Add Organization" side="right">
          <button
            type="button"
            aria-label="Add organization"
            onClick={createWorkspace}
            className="flex size-11 items-center justify-center rounded-xl border border-dashed border-border text-muted-foreground transition-colors hover:border-ink hover:text-foreground"
          >
            <Plus className="size-5" aria-hidden />
          </button>
        </Tooltip>
      </div>
      <div className="flex-1" />
      <Menu>
        <Tooltip content={currentUserName || currentUserEmail} side="right">
          <MenuTrigger asChild>
            <button
              type="button"
              aria-label="Open profile menu"
              className="flex size-10 items-center justify-center rounded-full text-xs font-semibold ring-offset-2 ring-offset-surface transition hover:ring-2 hover:ring-border"
              style={{ background: SELF_COLORS.background, color: SELF_COLORS.text }}
            >
              {initials}
            </button>
          </MenuTrigger>
        </Tooltip>
        <MenuContent side="right" align="end" className="w-60">
          <MenuLabel>
            <span className="block truncate text-sm font-medium text-foreground">{currentUserName || currentUserEmail}</span>
            {currentUserName && <span className="block truncate">{currentUserEmail}</span>}
          </MenuLabel>
          <MenuSeparator />
          <MenuItem onSelect={onOpenProfile}>
            <UserRound />
            Profile
          </MenuItem>
          <MenuItem onSelect={onToggleTheme}>
            {theme === "dark" ? <Sun /> : <Moon />}
            {theme === "dark" ? "Light theme" : "Dark theme"}
          </MenuItem>
          <MenuSeparator />
          {currentWorkspaceId && data.leaveWorkspace && (
            <MenuItem tone="destructive" onSelect={() => setLeaving(currentWorkspaceId)}>
              <DoorOpen />
              Leave workspace
            </MenuItem>
          )}
          <MenuItem tone="destructive" onSelect={onSignOut}>
            <LogOut />
            Logout
          </MenuItem>
        </MenuContent>
      </Menu>
      <LeaveWorkspaceDialog orgId={leaving} onClose={() => setLeaving(null)} />
      <RailNotice />
    </nav>
  );
}
