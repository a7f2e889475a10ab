/**
 * The views that plug into the workspace shell. Each reads the shell's data
 * through `useSidebarData`. A view that is not listed here is not part of this
 * build yet; the shell then shows the empty selection in its place.
 */
import type { ComponentType } from "react";
import type { InvitationPrompt } from "../accounts/invitations/invitation-prompt";

export interface ShellViews {
  sidebar?: ComponentType;
  home?: ComponentType;
  activity?: ComponentType;
  tasks?: ComponentType;
  files?: ComponentType;
  apps?: ComponentType;
  /** The assistant channel's view. */
  assistant?: ComponentType;
  channel?: ComponentType;
  threadPanel?: ComponentType;
  callView?: ComponentType;
  /** The pending-invitations view (also the no-workspace recovery view). */
  invitations?: ComponentType<{ mode: "no-workspaces" | "pending-invitations"; onBack?: () => void }>;
  /** The shell's dialogs; each gets its open flag and a close action. */
  createChannelDialog?: ComponentType<DialogSlotProps>;
  profileDialog?: ComponentType<DialogSlotProps>;
  createWorkspaceDialog?: ComponentType<DialogSlotProps & { onCreated?: (orgId: string, name: string) => void }>;
  workspaceSettingsDialog?: ComponentType<DialogSlotProps & { initialTab: "overview" | "members" }>;
  /** The invitation prompt of a signed-in user who opened an invitation link, with its error line. */
  invitationPrompt?: ComponentType<{ inviteToken: string; prompt: InvitationPrompt; error: string | null; onClose: () => void }>;
}

export interface DialogSlotProps {
  open: boolean;
  onClose: () => void;
}

export const shellViews: ShellViews = {};

export type SlotName = keyof ShellViews;

/**
 * Reports, once per slot, a view slot the shell found empty, so pieces not
 * wired yet show up in development. Production builds stay silent.
 */
export function createEmptySlotReporter(
  enabled: boolean = import.meta.env.DEV,
  log: (message: string) => void = (message) => console.warn(message),
): (slot: SlotName) => void {
  const reported = new Set<SlotName>();
  return (slot) => {
    if (!enabled || reported.has(slot)) return;
    reported.add(slot);
    log(`[Shell] The "${slot}" view slot has no view; showing the empty selection instead.`);
  };
}

export const reportEmptySlot = createEmptySlotReporter();
