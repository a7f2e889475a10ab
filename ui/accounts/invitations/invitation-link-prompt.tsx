/**
 * An invitation link opened while signed in: `InvitationLinkCheck` checks the
 * address's invitation against the signed-in account and hands the root one
 * prompt; `InvitationPromptDialog` shows it and carries out its confirm action.
 */
import { useEffect, useState } from "react";
import { useNavigate } from "@tanstack/react-router";
import { useSidebarData } from "../../app/sidebar-data";
import { ConfirmDialog } from "../../components/confirm-dialog";
import { workspaceApiUrl } from "../../service/url";
import { acceptInvitation, OnboardingRequestError } from "../onboarding/onboarding-api";
import { parseInvitationCheck } from "../signin/invitation";
import { CHECK_FAILED_PROMPT, promptForCheck, type InvitationPrompt } from "./invitation-prompt";
import { errorMessage } from "../../shared/error-message";

/** GET "/invitations/validate/{token}/current" with the bearer; the body is read whatever the status. */
async function checkForCurrentUser(inviteToken: string, token: string, signal: AbortSignal) {
  const response = await fetch(workspaceApiUrl("invitations", "validate", inviteToken, "current"), {
    headers: { Authorization: `Bearer ${token}` },
    signal,
    cache: "no-store",
  });
  return parseInvitationCheck(await response.json());
}

/**
 * Runs the check once the user record has loaded; an answer that arrives after
 * the token, the account or the workspace changed is dropped.
 */
export function InvitationLinkCheck({ inviteToken }: { inviteToken: string | undefined }) {
  const { token, currentUser, workspaceId, showInvitationPrompt } = useSidebarData();
  const email = currentUser?.email ?? "";
  useEffect(() => {
    if (!inviteToken || !token || !email) return;
    const controller = new AbortController();
    void (async () => {
      let prompt: InvitationPrompt;
      try {
        prompt = promptForCheck(inviteToken, await checkForCurrentUser(inviteToken, token, controller.signal), email, workspaceId);
      } catch {
        prompt = CHECK_FAILED_PROMPT(inviteToken);
      }
      if (!controller.signal.aborted) showInvitationPrompt(prompt);
    })();
    return () => controller.abort();
  }, [inviteToken, token, email, workspaceId, showInvitationPrompt]);
  return null;
}

export interface InvitationPromptDialogProps {
  inviteToken: string;
  prompt: InvitationPrompt;
  error: string | null;
  onClose: () => void;
}

/** The prompt; busy while its invitation is being accepted or its workspace opened. */
export function InvitationPromptDialog({ prompt, error, onClose }: InvitationPromptDialogProps) {
  const data = useSidebarData();
  const navigate = useNavigate();
  const [busy, setBusy] = useState(false);

  const dismiss = () => {
    if (!busy) onClose();
  };

  const accept = async () => {
    const session = data.token;
    if (!session) return;
    setBusy(true);
    data.setInvitationError(null);
    try {
      const granted = await acceptInvitation(session, prompt.token);
      // The switch is the session transition into the joined workspace.
      if (await data.switchWorkspace(granted.orgId)) data.dismissInvitationPrompt();
      else data.setInvitationError("Failed to switch workspace");
    } catch (caught) {
      if (caught instanceof OnboardingRequestError && caught.status === 401) {
        data.sessionInvalid();
        return;
      }
      data.setInvitationError(errorMessage(caught, "Failed to accept invitation"));
    } finally {
      setBusy(false);
    }
  };

  const confirm = async () => {
    if (!prompt.actionable) {
      dismiss();
      return;
    }
    switch (prompt.actionType ?? "accept") {
      case "sign_out":
        data.signOut({ inviteToken: prompt.token, redirectTo: "accept_invite_signup" });
        return;
      case "switch_org":
        if (!prompt.targetOrgId) {
          data.setInvitationError("This workspace could not be switched right now.");
          return;
        }
        data.setInvitationError(null);
        setBusy(true);
        try {
          if (await data.switchWorkspace(prompt.targetOrgId)) data.dismissInvitationPrompt();
          else data.setInvitationError("Failed to switch workspace");
        } finally {
          setBusy(false);
        }
        return;
      case "use_replacement":
        if (!prompt.replacementToken) {
          data.setInvitationError("The newer invite could not be loaded right now.");
          return;
        }
        data.dismissInvitationPrompt();
        void navigate({ to: "/", search: { inviteToken: prompt.replacementToken, flow: "acceptInvite" }, replace: true } as never);
        return;
      case "accept":
        await accept();
        return;
    }
  };

  return (
    <ConfirmDialog
      open
      title={prompt.title}
      description={prompt.description}
      confirmLabel={prompt.confirmLabel}
      cancelLabel={prompt.cancelLabel ?? "Dismiss"}
      showCancel={prompt.actionable}
      error={error}
      busy={busy}
      onConfirm={() => void confirm()}
      onClose={dismiss}
    />
  );
}
