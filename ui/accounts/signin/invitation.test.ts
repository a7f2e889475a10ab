import { describe, expect, it } from "vitest";
import { answerOutcome, invitationOutcome, parseInvitationCheck } from "./invitation";

const base = {
  organizationName: "Acme",
  organizationId: "org-7",
  inviterName: "Ada",
  email: "ann@example.com",
};

describe("invitation outcome", () => {
  it.each([
    [
      "a valid invitation",
      { ...base, valid: true, userExists: true, alreadyMember: true, acceptedAt: 1_700_000_000 },
      { info: { alreadyMember: true, alreadyUsed: false, acceptedAt: 1_700_000_000 }, error: null, replacement: null },
    ],
    [
      "an already used invitation of an existing account",
      { ...base, valid: false, reason: "already_used", userExists: true, alreadyMember: true },
      {
        info: { alreadyMember: false, alreadyUsed: true },
        error: "This invitation was already used. Sign in if you already joined this workspace, or ask for a new invite if you still need access.",
        replacement: null,
      },
    ],
    [
      "an already used invitation without an account",
      { ...base, valid: false, reason: "already_used", userExists: false },
      { info: null, error: expect.stringContaining("already used"), replacement: null },
    ],
    [
      "a missing token",
      { valid: false, reason: "missing_token" },
      { info: null, error: expect.stringContaining("invalid or no longer available"), replacement: null },
    ],
    [
      "an invalid answer without a reason",
      { valid: false },
      { info: null, error: "We could not validate this invitation right now. Please try again in a moment.", replacement: null },
    ],
    [
      "a valid invitation superseded by a newer one",
      { ...base, organizationName: "", valid: true, replacedByNewerInvitation: true, replacementToken: "new-token" },
      { info: { replacedByNewerInvitation: true }, error: null, replacement: { replacementToken: "new-token", organizationName: "this workspace" } },
    ],
    [
      "a replacement flag without a text token",
      { ...base, valid: false, reason: "replaced_by_newer", replacedByNewerInvitation: true, replacementToken: 5 },
      { info: null, error: expect.stringContaining("replaced by a newer invite"), replacement: null },
    ],
  ])("%s", (_name, body, expected) => {
    const outcome = invitationOutcome(parseInvitationCheck(body));
    expect(outcome.error).toEqual(expected.error);
    expect(outcome.replacement).toEqual(expected.replacement);
    if (expected.info === null) expect(outcome.info).toBeNull();
    else expect(outcome.info).toMatchObject({ organizationId: "org-7", email: "ann@example.com", ...expected.info });
  });
});

describe("invitation check answer", () => {
  it.each([
    ["a body that is not JSON", { ok: false, body: null }, "Failed to validate invitation. Please try again."],
    ["a JSON list", { ok: true, body: [] }, "Failed to validate invitation. Please try again."],
    ["a JSON text", { ok: false, body: "Bad gateway" }, "Failed to validate invitation. Please try again."],
    ["a record without a reason", { ok: false, body: { valid: false } }, "We could not validate this invitation right now. Please try again in a moment."],
    ["a record with a reason", { ok: false, body: { valid: false, reason: "expired" } }, "This invitation has expired. Ask a workspace admin to send you a new invite."],
  ])("%s", (_name, answer, error) => {
    expect(answerOutcome(answer)).toEqual({ info: null, error, replacement: null });
  });
});
