/**
 * What a signed-in user sees for an invitation link: the check's answer against
 * the signed-in account becomes one prompt (use a newer invite, sign out and
 * continue, open a workspace already joined, join) or an unavailable notice.
 * Pure: no React, no requests.
 */
import { invitationReasonText, type InvitationCheck } from "../signin/invitation";

export type PromptAction = "accept" | "sign_out" | "switch_org" | "use_replacement";

export interface InvitationPrompt {
  token: string;
  title: string;
  description: string;
  confirmLabel: string;
  cancelLabel?: string;
  actionable: boolean;
  actionType?: PromptAction;
  targetOrgId?: string;
  replacementToken?: string;
}

export function workspaceName(check: InvitationCheck): string {
  return check.organizationName || "this workspace";
}

export function joinedDate(acceptedAt: number | undefined, locale?: string): string | null {
  if (typeof acceptedAt !== "number" || !Number.isFinite(acceptedAt)) return null;
  return new Date(acceptedAt * 1000).toLocaleDateString(locale, { dateStyle: "medium" });
}

export const CHECK_FAILED_PROMPT = (token: string): InvitationPrompt => ({
  token,
  title: "Invitation Unavailable",
  description: "This invitation could not be validated right now.",
  confirmLabel: "Dismiss",
  actionable: false,
});

/** The join prompt: what a valid invitation for the signed-in account asks before it is accepted. */
export function joinPrompt(token: string, check: InvitationCheck): InvitationPrompt {
  const name = workspaceName(check);
  const inviter = check.inviterName || "A team member";
  return {
    token,
    title: `Join ${name}?`,
    description: `${inviter} invited you to join ${name}. Confirm to accept the invitation.`,
    confirmLabel: "Join Workspace",
    cancelLabel: "Dismiss",
    actionable: true,
    actionType: "accept",
  };
}

/**
 * The prompt for a checked invitation. A valid invitation for this account, not
 * yet joined, yields the join prompt: joining a workspace waits for the user's
 * confirmation, so a link alone never adds anyone to a workspace.
 */
export function promptForCheck(
  token: string,
  check: InvitationCheck,
  currentEmail: string,
  activeOrgId: string | null,
  locale?: string,
): InvitationPrompt {
  const name = workspaceName(check);
  if (check.valid !== true) {
    if (check.replacedByNewerInvitation === true && typeof check.replacementToken === "string") {
      return {
        token,
        title: "Use the newer invite?",
        description: `This invite link was replaced by a newer invite for ${name}. Continue with the updated invite now?`,
        confirmLabel: "Use Newer Invite",
        cancelLabel: "Dismiss",
        actionable: true,
        actionType: "use_replacement",
        replacementToken: check.replacementToken,
      };
    }
    return { token, title: "Invitation Unavailable", description: invitationReasonText(check.reason), confirmLabel: "Dismiss", actionable: false };
  }
  const invited = (check.email ?? "").toLowerCase();
  if (invited !== "" && invited !== currentEmail.toLowerCase()) {
    return {
      token,
      title: "Wrong Account for Invitation",
      description: `This invitation was sent to ${check.email}. Sign out and continue with that account to accept it.`,
      confirmLabel: "Sign Out and Continue",
      cancelLabel: "Dismiss",
      actionable: true,
      actionType: "sign_out",
    };
  }
  const date = joinedDate(check.acceptedAt, locale);
  if (check.alreadyMember === true && check.organizationId !== undefined && check.organizationId === activeOrgId) {
    return {
      token,
      title: `You're already in ${name}`,
      description: date ? `You already joined ${name} on ${date}.` : `You already joined ${name}.`,
      confirmLabel: "Continue",
      actionable: false,
    };
  }
  if (check.alreadyMember === true) {
    const description = date ? `You already joined ${name} on ${date}. Open it now?` : `You are already a member of ${name}. Open it now?`;
    if (typeof check.organizationId === "string" && check.organizationId !== "") {
      return {
        token,
        title: `Open ${name}?`,
        description,
        confirmLabel: "Open Workspace",
        cancelLabel: "Dismiss",
        actionable: true,
        actionType: "switch_org",
        targetOrgId: check.organizationId,
      };
    }
    return { token, title: `Open ${name}?`, description, confirmLabel: "Continue", actionable: false };
  }
  return joinPrompt(token, check);
}
