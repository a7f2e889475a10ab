import { useEffect, useRef, useState } from "react";
import { ConfirmDialog } from "../../components/confirm-dialog";
import { workspaceApiUrl } from "../../service/url";
import { acceptInvitation, OnboardingRequestError } from "../onboarding/onboarding-api";
import { parseInvitationCheck } from "../signin/invitation";
import { CHECK_FAILED_PROMPT, promptForCheck, type InvitationPrompt } from "./invitation-prompt";

/** What the prompt needs of the app root. */
export interface InvitationLinkPromptProps {
  /** The address's `inviteToken`. */
  inviteToken: string | undefined;
  /** The session token. */
  token: string | null;
  /** The signed-in user's address once the user record has loaded. */
  currentEmail: string | null;
  activeOrgId: string | null;
  /** Drops `inviteToken` from the address (replacing the entry), keeping the workspace address. */
  clearInviteToken(): void;
  /** Goes to "/" with another invitation token and `flow` "acceptInvite", replacing the entry. */
  openInvitation(token: string): void;
  runSessionTransition(token: string, orgId: string | null): Promise<void>;
  switchWorkspace(orgId: string): Promise<boolean>;
  /** The sign-out operation that continues on the accept-invitation sign-up. */
  signOutForInvitation(inviteToken: string): void;
  sessionInvalid(): void;
}

/** GET "/invitations/validate/{token}/current" with the bearer; the body is read whatever the status. */
async function checkForCurrentUser(inviteToken: string, token: string, signal: AbortSignal) {
  const response = await fetch(workspaceApiUrl("invitations", "validate", inviteToken, "current"), {
    headers: { Authorization: `Bearer ${token}` },
    signal,
    cache: "no-store",
  });
  return parseInvitationCheck(await response.json());
}

/** An invitation link opened while signed in: checked against this account, then one prompt. */
export function InvitationLinkPrompt(props: InvitationLinkPromptProps) {
  const { inviteToken, token, currentEmail, activeOrgId } = props;
  const [prompt, setPromptState] = useState<InvitationPrompt | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [accepting, setAccepting] = useState<string | null>(null);
  const live = useRef(props);
  useEffect(() => {
    live.current = props;
  });

  const setPrompt = (next: InvitationPrompt) => {
    setPromptState(next);
    if (live.current.inviteToken) live.current.clearInviteToken();
  };

  const dismiss = () => {
    if (accepting) return;
    setPromptState(null);
    setError(null);
    if (live.current.inviteToken) live.current.clearInviteToken();
  };

  useEffect(() => {
    if (!inviteToken || !token || !currentEmail || accepting) return;
    const controller = new AbortController();
    void (async () => {
      let next: InvitationPrompt;
      try {
        next = promptForCheck(inviteToken, await checkForCurrentUser(inviteToken, token, controller.signal), currentEmail, activeOrgId);
      } catch {
        next = CHECK_FAILED_PROMPT(inviteToken);
      }
      if (!controller.signal.aborted) setPrompt(next);
    })();
    return () => controller.abort();
    // `accepting` only gates the start; the check is not re-run when an acceptance ends.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [inviteToken, token, currentEmail, activeOrgId]);

  /** Accepts an invitation; true when the session moved into the invited workspace. */
  const accept = async (invitationToken: string): Promise<boolean> => {
    const session = live.current.token;
    if (!session) return false;
    setAccepting(invitationToken);
    setError(null);
    try {
      const granted = await acceptInvitation(session, invitationToken);
      await live.current.runSessionTransition(granted.token, granted.orgId || null);
      return true;
    } catch (caught) {
      if (caught instanceof OnboardingRequestError && caught.status === 401) {
        live.current.sessionInvalid();
        return false;
      }
      setError(caught instanceof Error && caught.message ? caught.message : "Failed to accept invitation");
      return false;
    } finally {
      setAccepting(null);
    }
  };

  const confirm = async () => {
    if (!prompt) return;
    if (!prompt.actionable) {
      dismiss();
      return;
    }
    switch (prompt.actionType ?? "accept") {
      case "sign_out":
        live.current.signOutForInvitation(prompt.token);
        return;
      case "switch_org": {
        if (!prompt.targetOrgId) {
          setError("This workspace could not be switched right now.");
          return;
        }
        setError(null);
        setAccepting(prompt.token);
        try {
          if (await live.current.switchWorkspace(prompt.targetOrgId)) setPromptState(null);
          else setError("Failed to switch workspace");
        } finally {
          setAccepting(null);
        }
        return;
      }
      case "use_replacement":
        if (!prompt.replacementToken) {
          setError("The newer invite could not be loaded right now.");
          return;
        }
        setError(null);
        setPromptState(null);
        live.current.openInvitation(prompt.replacementToken);
        return;
      case "accept":
        if (await accept(prompt.token)) setPromptState(null);
        return;
    }
  };

  if (!prompt) return null;
  return (
    <ConfirmDialog
      open
      title={prompt.title}
      description={prompt.description}
      confirmLabel={prompt.confirmLabel}
      cancelLabel={prompt.cancelLabel ?? "Dismiss"}
      showCancel={prompt.actionable}
      error={error}
      busy={accepting !== null}
      onConfirm={() => void confirm()}
      onClose={dismiss}
    />
  );
}
