/**
 * The workspace shell's shared data and actions, published to every view of
 * the open workspace through `SidebarDataProvider`.
 */
import { createContext, useContext, type ReactNode } from "react";
import type { InvitationPrompt } from "../accounts/invitations/invitation-prompt";
import type { Channel } from "../messaging/chat-api/wire";
import type { Theme } from "../components/theme";
import type { CurrentUser, OrgMember, WorkspaceListEntry } from "./workspace-loader/loader";
import type { ViewNavigation } from "./workspace-address";
import type { Presence } from "./workspace-loader/channel-list";

export interface SidebarData {
  channels: Channel[];
  directMessages: Channel[];
  members: OrgMember[];
  /** Presence pushed or queried for the workspace's members (user id → presence). */
  presence: Readonly<Record<string, Presence>>;
  workspaces: WorkspaceListEntry[];
  selectedChannelId: string | null;
  currentUserId: string | null;
  currentUser: CurrentUser | null;
  workspaceId: string | null;
  workspaceName: string;
  currentRole: string;
  token: string | null;
  theme: Theme;
  view: string | null;
  boardId: string | null;
  pendingInvitationCount: number;
  settingsOpen: boolean;

  navigate(action: ViewNavigation): void;
  openCreateChannel(): void;
  /** A channel the user created: listed and opened. */
  channelCreated?(channel: Channel): void;
  /** The open channel's name or description changed here. */
  channelUpdated?(changes: Partial<Channel>): void;
  /** The user deleted or left the open channel: it leaves the list and the selection. */
  channelDeleted?(): void;
  /** Opens (creating when new) the direct conversation with a member, and selects it. */
  createDirectMessage(memberId: string): Promise<void>;
  openCreateWorkspace(): void;
  toggleTheme(): void;
  openProfile(): void;
  openSettings(tab?: "overview" | "members"): void;
  /** Signs out; with `redirectTo` "accept_invite_signup" it continues on the sign-up of that invitation. */
  signOut(options?: { inviteToken?: string; redirectTo?: string }): void;
  membersUpdated(): void;
  /** Saves the user's names and replaces the current user record; a 401 ends the session. */
  updateProfile(firstName: string, lastName: string): Promise<void>;
  /** Reloads the workspace list (names and roles in the rail). */
  workspacesUpdated(): void;
  switchWorkspace(orgId: string): Promise<boolean>;
  /** Leaves the workspace (the session moves to the next one); throws with the text to show. */
  leaveWorkspace?(orgId: string): Promise<void>;
  /** Ends the session after a 401 from any view. */
  sessionInvalid(): void;
  /** Shows the invitation prompt of a signed-in user and takes `inviteToken` out of the address. */
  showInvitationPrompt(prompt: InvitationPrompt): void;
  /** Sets the prompt's error line (null clears it). */
  setInvitationError(error: string | null): void;
  /** Closes the prompt, clears its error and takes `inviteToken` out of the address. */
  dismissInvitationPrompt(): void;
}

const SidebarDataContext = createContext<SidebarData | null>(null);

export function SidebarDataProvider({ value, children }: { value: SidebarData; children: ReactNode }) {
  return <SidebarDataContext.Provider value={value}>{children}</SidebarDataContext.Provider>;
}

/** The shell's data; only usable inside the workspace shell. */
export function useSidebarData(): SidebarData {
  const value = useContext(SidebarDataContext);
  if (!value) throw new Error("useSidebarData must be used inside the workspace shell");
  return value;
}
