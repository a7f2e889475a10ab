/**
 * The workspace address (`channelId`, `view`, `boardId`, `createOrg` in the
 * search part of "/") and the pure rules built on it: view navigation and the
 * choice of what the main area shows.
 */
import type { RootSearch } from "./search";

export type WorkspaceView = "home" | "activity" | "tasks" | "files" | "apps" | "app" | "invites";

export type ViewNavigation =
  | { kind: "channel"; channelId: string }
  | { kind: "home" }
  | { kind: "activity" }
  | { kind: "tasks" }
  | { kind: "board"; boardId: string }
  | { kind: "files" }
  | { kind: "apps" }
  | { kind: "pending-invitations" }
  | { kind: "back-to-workspace" };

export interface NavigationResult {
  search: RootSearch;
  /** Whether the thread panel closes with this navigation. */
  closesThread: boolean;
}

function without(search: RootSearch, ...keys: (keyof RootSearch)[]): RootSearch {
  return Object.fromEntries(Object.entries(search).filter(([key]) => !keys.includes(key as keyof RootSearch))) as RootSearch;
}

/** The address after a view navigation. Every navigation but the invitation pair closes the thread panel. */
export function navigateView(search: RootSearch, action: ViewNavigation): NavigationResult {
  switch (action.kind) {
    case "channel":
      return { search: { ...without(search, "view", "boardId"), channelId: action.channelId }, closesThread: true };
    case "home":
    case "activity":
    case "tasks":
    case "files":
    case "apps":
      return { search: { ...without(search, "channelId", "boardId"), view: action.kind }, closesThread: true };
    case "board":
      return { search: { ...without(search, "channelId"), view: "tasks", boardId: action.boardId }, closesThread: true };
    case "pending-invitations":
      return { search: { ...without(search, "channelId", "boardId"), view: "invites" }, closesThread: false };
    case "back-to-workspace":
      return { search: without(search, "view", "boardId"), closesThread: false };
  }
}

/** The address once an invitation prompt took over the invitation: channel, view and board stay, everything else goes. */
export function addressWithoutInvitation(search: RootSearch): RootSearch {
  const { channelId, view, boardId } = search;
  return { channelId, view, boardId };
}

/** The address with every workspace parameter cleared (session changes). */
export function clearedWorkspaceAddress(search: RootSearch): RootSearch {
  return without(search, "channelId", "view", "boardId", "createOrg");
}

export type MainArea =
  | "invites"
  | "home"
  | "activity"
  | "tasks"
  | "files"
  | "apps"
  | "assistant"
  | "channel"
  | "load-error"
  | "channel-unavailable"
  | "welcome";

export interface MainAreaInputs {
  view: string | undefined;
  channelId: string | undefined;
  /** The selected channel's name when `channelId` names a listed channel. */
  selectedChannelName: string | null;
  hasLoadedChannels: boolean;
  channelLoadError: string | null;
}

/** What the workspace shell's main area shows; the first rule that matches wins. */
export function mainArea(inputs: MainAreaInputs): MainArea {
  const { view } = inputs;
  if (view === "invites") return "invites";
  if (view === "home" || view === "activity" || view === "tasks" || view === "files") return view;
  if (view === "apps" || view === "app") return "apps";
  if (inputs.selectedChannelName !== null) {
    return inputs.selectedChannelName.toLowerCase() === "assistant" ? "assistant" : "channel";
  }
  if (inputs.channelLoadError) return "load-error";
  if (inputs.hasLoadedChannels && inputs.channelId) return "channel-unavailable";
  return "welcome";
}
