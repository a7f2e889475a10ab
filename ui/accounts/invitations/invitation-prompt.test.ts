import { describe, expect, it } from "vitest";
import type { InvitationCheck } from "../signin/invitation";
import { promptForCheck } from "./invitation-prompt";

const ME = "Ann@Acme.io";
const base: InvitationCheck = {
  valid: true,
  organizationName: "Beta",
  organizationId: "org-b",
  inviterName: "Bob",
  email: "ann@acme.io",
};
// 2026-01-15T12:00:00Z in seconds
const ACCEPTED = 1_768_478_400;

describe("invitation prompt of a signed-in user", () => {
  it.each<[string, InvitationCheck, string | null, Record<string, unknown>]>([
    [
      "replaced by a newer invitation",
      { valid: false, reason: "replaced_by_newer", replacedByNewerInvitation: true, replacementToken: "new-t", organizationName: "Beta" },
      null,
      { title: "Use the newer invite?", actionType: "use_replacement", replacementToken: "new-t", actionable: true, cancelLabel: "Dismiss" },
    ],
    [
      "expired",
      { valid: false, reason: "expired" },
      null,
      { title: "Invitation Unavailable", description: "This invitation has expired. Ask a workspace admin to send you a new invite.", actionable: false, confirmLabel: "Dismiss" },
    ],
    [
      "invalid without a reason",
      { valid: false },
      null,
      { title: "Invitation Unavailable", description: "We could not validate this invitation right now. Please try again in a moment." },
    ],
    [
      "another account's address",
      { ...base, email: "carl@acme.io" },
      null,
      {
        title: "Wrong Account for Invitation",
        description: "This invitation was sent to carl@acme.io. Sign out and continue with that account to accept it.",
        actionType: "sign_out",
        confirmLabel: "Sign Out and Continue",
      },
    ],
    [
      "already in the open workspace, with a date",
      { ...base, alreadyMember: true, acceptedAt: ACCEPTED },
      "org-b",
      { title: "You're already in Beta", description: "You already joined Beta on Jan 15, 2026.", actionable: false, confirmLabel: "Continue" },
    ],
    [
      "member of another workspace than the open one",
      { ...base, alreadyMember: true },
      "org-a",
      { title: "Open Beta?", description: "You are already a member of Beta. Open it now?", actionType: "switch_org", targetOrgId: "org-b", confirmLabel: "Open Workspace" },
    ],
    [
      "member, no workspace id",
      { ...base, alreadyMember: true, organizationId: undefined, organizationName: "" },
      "org-a",
      { title: "Open this workspace?", actionable: false, confirmLabel: "Continue" },
    ],
    [
      "valid for this account (address in another case)",
      { ...base, email: "ANN@acme.io", inviterName: "" },
      "org-a",
      { title: "Join Beta?", description: "A team member invited you to join Beta. Confirm to accept the invitation.", actionType: "accept", confirmLabel: "Join Workspace", actionable: true },
    ],
  ])("%s", (_, check, activeOrgId, expected) => {
    const prompt = promptForCheck("tok", check, ME, activeOrgId, "en-US");
    expect(prompt.token).toBe("tok");
    expect(prompt).toMatchObject(expected);
  });
});
