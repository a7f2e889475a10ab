/**
 * The workspace API calls of sign-in and password recovery. Each failure is an
 * `OrbiskApiError` whose message is the answer's `error` or the call's
 * fallback text.
 */
import type { SessionGrant } from "../../app/session";
import { OrbiskApiError } from "../../service/errors";
import { requestEmpty, requestJson } from "../../service/request";
import { workspaceApiUrl } from "../../service/url";

/** The text of a 429 answer that carries none of its own. */
export const TOO_MANY_REQUESTS_TEXT = "Too many attempts. Please wait a moment and try again.";

/** Reads a sign-in answer into a `SessionGrant`; numeric ids become texts. */
export function parseSessionGrant(body: unknown): SessionGrant {
  const raw = (body ?? {}) as Record<string, unknown>;
  const id = (value: unknown) => (typeof value === "string" ? value : typeof value === "number" ? String(value) : "");
  const token = id(raw.token);
  if (!token) throw new Error("Login failed");
  return { token, userId: id(raw.userId), orgId: id(raw.orgId) || null };
}

export async function login(email: string, password: string): Promise<SessionGrant> {
  const body = await requestJson<unknown>(workspaceApiUrl("auth", "login"), {
    method: "POST",
    body: { email, password, explicitWorkspaceSelection: true },
    fallbackError: "Login failed",
  });
  return parseSessionGrant(body);
}

export async function loginWithInvite(email: string, password: string, invitationToken: string): Promise<SessionGrant> {
  const body = await requestJson<unknown>(workspaceApiUrl("auth", "login-with-invite"), {
    method: "POST",
    body: { email, password, invitationToken },
    fallbackError: "Login failed",
  });
  return parseSessionGrant(body);
}

/** POST "/auth/switch-org" with the given session's token; answers the new token and workspace. */
export async function switchOrg(token: string, orgId: string, fallbackError: string): Promise<{ token: string; orgId: string }> {
  const body = await requestJson<{ token?: unknown; orgId?: unknown }>(workspaceApiUrl("auth", "switch-org"), {
    method: "POST",
    token,
    body: { orgId },
    fallbackError,
  });
  const newToken = typeof body.token === "string" ? body.token : "";
  const newOrgId = typeof body.orgId === "string" ? body.orgId : typeof body.orgId === "number" ? String(body.orgId) : "";
  if (!newToken || !newOrgId) throw new Error(fallbackError);
  return { token: newToken, orgId: newOrgId };
}

/** Asks the service to re-send the pending invitations of an address; answers its message when it has one. */
export async function recoverInvitations(email: string): Promise<string | null> {
  const body = await requestJson<{ message?: unknown }>(workspaceApiUrl("invitations", "recover"), {
    method: "POST",
    body: { email },
    fallbackError: "Failed to recover invitations",
  });
  return typeof body?.message === "string" && body.message !== "" ? body.message : null;
}

/** The address as every recovery request sends it. */
export function normaliseEmail(email: string): string {
  return email.trim().toLowerCase();
}

export async function requestResetCode(email: string): Promise<void> {
  await requestJson<unknown>(workspaceApiUrl("auth", "forgot-password"), {
    method: "POST",
    body: { email: normaliseEmail(email) },
    fallbackError: "Failed to send reset code",
  });
}

/**
 * Resends a code. Other failures are not reported (the previous code stays
 * valid), but a 429 rejects with the service's own text, so the user learns to
 * wait instead of seeing the countdown restart.
 */
export async function resendResetCode(email: string): Promise<void> {
  try {
    await requestEmpty(workspaceApiUrl("auth", "forgot-password"), {
      method: "POST",
      body: { email: normaliseEmail(email) },
      fallbackError: TOO_MANY_REQUESTS_TEXT,
    });
  } catch (failure) {
    if (failure instanceof OrbiskApiError && failure.status !== 429) return;
    throw failure;
  }
}

/** Answers true only for a successful answer whose `valid` is true; otherwise raises with the answer's text. */
export async function verifyResetCode(email: string, code: string): Promise<void> {
  const body = await requestJson<{ valid?: unknown; error?: unknown }>(workspaceApiUrl("auth", "verify-reset-code"), {
    method: "POST",
    body: { email: normaliseEmail(email), code },
    fallbackError: "Invalid or expired code",
  });
  if (body?.valid !== true) {
    throw new Error(typeof body?.error === "string" && body.error !== "" ? body.error : "Invalid or expired code");
  }
}

export async function resetPassword(email: string, code: string, newPassword: string): Promise<void> {
  await requestJson<unknown>(workspaceApiUrl("auth", "reset-password"), {
    method: "POST",
    body: { email: normaliseEmail(email), code, newPassword },
    fallbackError: "Failed to reset password",
  });
}
