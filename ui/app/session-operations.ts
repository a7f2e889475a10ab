/**
 * The only ways a session ends or changes: sign-out, the session-invalid
 * handling and the session transition. Each resets the process-wide stores and
 * the real-time connection, then stores or clears the session and navigates,
 * replacing the history entry where the rules say so.
 */
import type { WorkspaceClassification } from "../accounts/access/billing-access";
import { clearAllDrafts } from "../messaging/composer/drafts";
import { workspaceApiUrl } from "../service/url";
import type { AppNavigate } from "./navigation";
import { clearSession, storedToken, storeSessionToken, type SessionStores } from "./session";
import type { SessionEffects } from "./session-effects";

/** The app root's own state that the operations change. */
export interface RootSessionState {
  setTransitioning(on: boolean): void;
  /** Takes a new token as the root's token, or forgets it (null). */
  setToken(token: string | null): void;
  closeThreadPanel(): void;
  clearComposer(): void;
  clearInvitationPrompt(): void;
  closeDialogs(): void;
  clearWorkspaceAddress(): void;
}

export interface SessionOperationDeps {
  effects: SessionEffects;
  root: RootSessionState;
  stores: SessionStores;
  navigate: AppNavigate;
  classifyWorkspace(orgId: string | null): Promise<WorkspaceClassification>;
  /** The current `inviteToken` of the address. */
  inviteToken(): string | undefined;
  fetch?: typeof fetch;
}

export interface SignOutOptions {
  inviteToken?: string;
  redirectTo?: string;
}

export function createSessionOperations(deps: SessionOperationDeps) {
  const { effects, root, stores, navigate } = deps;

  /** Forgets the session locally: stores reset, connection closed, keys removed. */
  function dropSession() {
    effects.resetChannelStore();
    effects.resetBoardStore();
    effects.disconnectRealtime();
    root.clearInvitationPrompt();
    root.setToken(null);
    clearSession(stores);
    // Unsent drafts belong to the person who signed out.
    clearAllDrafts();
  }

  /** Any 401: end the session and go to sign-in, keeping the invitation. */
  function handleSessionInvalid() {
    dropSession();
    navigate({ to: "/login", search: { inviteToken: deps.inviteToken() }, replace: true });
  }

  async function signOut(options: SignOutOptions = {}) {
    const token = storedToken(stores);
    if (token) {
      try {
        await (deps.fetch ?? fetch)(workspaceApiUrl("auth", "logout"), {
          method: "POST",
          headers: { Authorization: `Bearer ${token}` },
          keepalive: true,
        });
      } catch (error) {
        console.warn("[MainApp] Logout request failed, clearing local session anyway:", error);
      }
    }
    dropSession();
    const inviteToken = options.inviteToken;
    if (options.redirectTo === "accept_invite_signup" && inviteToken && inviteToken.trim() !== "") {
      navigate({ to: "/signup", search: { inviteToken, flow: "acceptInvite" }, replace: true });
    } else {
      navigate({ to: "/login", search: { inviteToken } });
    }
  }

  /** Replaces the session (switch, creation, accepted invitation, leaving, revoked access). */
  async function runSessionTransition(token: string, orgId: string | null) {
    root.setTransitioning(true);
    try {
      effects.resetChannelStore();
      effects.resetBoardStore();
      effects.disconnectRealtime();
      root.closeThreadPanel();
      root.clearComposer();
      root.clearInvitationPrompt();
      root.closeDialogs();
      root.clearWorkspaceAddress();

      root.setToken(token);
      storeSessionToken(token, orgId, stores);

      const classification = await deps.classifyWorkspace(orgId);
      if (classification === "billing") navigate({ to: "/select-plan", search: {}, replace: true });
      else if (classification === "no-org") navigate({ to: "/onboarding/no-org", search: {}, replace: true });
      else navigate({ to: "/", search: {}, replace: true });
    } finally {
      root.setTransitioning(false);
    }
  }

  return { handleSessionInvalid, signOut, runSessionTransition };
}

export type SessionOperations = ReturnType<typeof createSessionOperations>;

export type RevocationAction =
  | { kind: "ignore" }
  | { kind: "transition"; token: string; orgId: string | null }
  | { kind: "session-invalid" };

/**
 * What a "workspace access revoked" event means for the open workspace: events
 * for another workspace are ignored; otherwise the replacement session takes
 * over. Without a replacement token there is no session to continue with, so
 * the session ends instead.
 */
export function revocationAction(
  activeOrgId: string | null,
  event: { orgId: string | null; replacementToken: string | null; replacementOrgId: string | null },
): RevocationAction {
  if (activeOrgId && event.orgId !== activeOrgId) return { kind: "ignore" };
  if (!event.replacementToken) return { kind: "session-invalid" };
  return { kind: "transition", token: event.replacementToken, orgId: event.replacementOrgId ?? null };
}
