/**
 * The invitation check: the request, the answer's record, the texts of its
 * reason codes and what the sign-in screen keeps of an answer. Pure apart from
 * the request itself; shared with sign-up.
 */
import { workspaceApiUrl } from "../../service/url";

/** Body of GET "/invitations/validate/{token}"; every field is optional. */
export interface InvitationCheck {
  valid?: boolean;
  reason?: string;
  organizationName?: string;
  organizationId?: string;
  inviterName?: string;
  email?: string;
  userExists?: boolean;
  alreadyMember?: boolean;
  acceptedAt?: number;
  replacedByNewerInvitation?: boolean;
  replacementToken?: string;
}

export const INVITATION_CHECK_FAILED = "Failed to validate invitation. Please try again.";

const NOT_FOUND_TEXT =
  "This invite link is invalid or no longer available. Check for a newer invite email or ask for a fresh invite.";
const SERVER_ERROR_TEXT = "We could not validate this invitation right now. Please try again in a moment.";

export const INVITATION_REASON_TEXTS: Readonly<Record<string, string>> = {
  expired: "This invitation has expired. Ask a workspace admin to send you a new invite.",
  not_found: NOT_FOUND_TEXT,
  already_used:
    "This invitation was already used. Sign in if you already joined this workspace, or ask for a new invite if you still need access.",
  workspace_unavailable:
    "This workspace is not currently available. It may have been paused or deactivated. Ask a workspace admin for help or a new invite once it is available again.",
  inviter_unavailable:
    "This invitation is no longer valid because the original inviter is no longer part of this workspace. Ask another workspace admin to send you a new invite.",
  replaced_by_newer:
    "This invite link was replaced by a newer invite for the same workspace. Review the updated invite before continuing.",
  server_error: SERVER_ERROR_TEXT,
  missing_token: NOT_FOUND_TEXT,
};

/** The text shown for a reason code; an absent or unknown reason reads as a server error. */
export function invitationReasonText(reason: string | undefined): string {
  return (reason !== undefined && INVITATION_REASON_TEXTS[reason]) || SERVER_ERROR_TEXT;
}

/** What the sign-in screen keeps of a checked invitation. */
export interface InvitationInfo {
  organizationName: string;
  organizationId: string;
  inviterName: string;
  email: string;
  userExists: boolean;
  alreadyMember: boolean;
  alreadyUsed: boolean;
  acceptedAt?: number;
  replacedByNewerInvitation: boolean;
  replacementToken?: string;
}

export interface ReplacementOffer {
  replacementToken: string;
  organizationName: string;
}

export interface InvitationOutcome {
  info: InvitationInfo | null;
  /** The reason text of an invalid invitation that yields no `InvitationInfo`. */
  error: string | null;
  replacement: ReplacementOffer | null;
}

const text = (value: unknown) => (typeof value === "string" ? value : "");

/** Reads an untrusted answer body into an `InvitationCheck`, dropping fields of the wrong type. */
export function parseInvitationCheck(body: unknown): InvitationCheck {
  if (body === null || typeof body !== "object") return {};
  const raw = body as Record<string, unknown>;
  const check: InvitationCheck = {};
  for (const key of ["valid", "userExists", "alreadyMember", "replacedByNewerInvitation"] as const) {
    if (typeof raw[key] === "boolean") check[key] = raw[key];
  }
  for (const key of ["reason", "organizationName", "organizationId", "inviterName", "email", "replacementToken"] as const) {
    if (typeof raw[key] === "string") check[key] = raw[key];
  }
  if (typeof raw.acceptedAt === "number" && Number.isFinite(raw.acceptedAt)) check.acceptedAt = raw.acceptedAt;
  return check;
}

function infoFrom(check: InvitationCheck, overrides: Pick<InvitationInfo, "alreadyMember" | "alreadyUsed">): InvitationInfo {
  const info: InvitationInfo = {
    organizationName: text(check.organizationName),
    organizationId: text(check.organizationId),
    inviterName: text(check.inviterName),
    email: text(check.email),
    userExists: check.userExists === true,
    replacedByNewerInvitation: check.replacedByNewerInvitation === true,
    ...overrides,
  };
  if (check.acceptedAt !== undefined) info.acceptedAt = check.acceptedAt;
  if (check.replacementToken !== undefined) info.replacementToken = check.replacementToken;
  return info;
}

/** Turns a check's answer into the screen's invitation info, error text and replacement offer. */
export function invitationOutcome(check: InvitationCheck): InvitationOutcome {
  let info: InvitationInfo | null = null;
  let error: string | null = null;
  if (check.valid === true) {
    info = infoFrom(check, { alreadyMember: check.alreadyMember === true, alreadyUsed: false });
  } else {
    if (check.reason === "already_used" && check.userExists === true) {
      info = infoFrom(check, { alreadyMember: false, alreadyUsed: true });
    }
    error = invitationReasonText(check.reason);
  }
  const replacement =
    check.replacedByNewerInvitation === true && typeof check.replacementToken === "string"
      ? { replacementToken: check.replacementToken, organizationName: text(check.organizationName) || "this workspace" }
      : null;
  return { info, error, replacement };
}

/** The check's answer: whether the status was 2xx, and the JSON body (null when it is not JSON). */
export interface InvitationAnswer {
  ok: boolean;
  body: unknown;
}

/**
 * The outcome of a check that got an answer. A body that is not a JSON record
 * says nothing about the invitation, so it reads as a failed check (the user
 * may try again), not as the service's "server error" reason.
 */
export function answerOutcome(answer: InvitationAnswer): InvitationOutcome {
  if (answer.body === null || typeof answer.body !== "object" || Array.isArray(answer.body)) {
    return { info: null, error: INVITATION_CHECK_FAILED, replacement: null };
  }
  return invitationOutcome(parseInvitationCheck(answer.body));
}

/** GET "/invitations/validate/{token}" without a bearer; rejects only when no answer arrives. */
export async function requestInvitationCheck(inviteToken: string, signal?: AbortSignal): Promise<InvitationAnswer> {
  const response = await fetch(workspaceApiUrl("invitations", "validate", inviteToken), { signal: signal ?? null });
  const body: unknown = await response.json().catch(() => null);
  return { ok: response.ok, body };
}
