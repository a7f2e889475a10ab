/**
 * The workspace API calls of sign-up and onboarding. `answerOf` keeps the
 * status and the body of an answer for the callers whose rules read both;
 * only a request that cannot be made at all rejects.
 */
import { requestJson } from "../../service/request";
import { workspaceApiUrl } from "../../service/url";

export interface RawAnswer {
  ok: boolean;
  status: number;
  body: Record<string, unknown>;
}

export async function answerOf(
  path: string[],
  init: { method?: string; body?: unknown; token?: string | null; signal?: AbortSignal } = {},
): Promise<RawAnswer> {
  const headers: Record<string, string> = {};
  if (init.token) headers.Authorization = `Bearer ${init.token}`;
  if (init.body !== undefined) headers["Content-Type"] = "application/json";
  const response = await fetch(workspaceApiUrl(...path), {
    method: init.method ?? (init.body === undefined ? "GET" : "POST"),
    headers,
    body: init.body === undefined ? null : JSON.stringify(init.body),
    signal: init.signal ?? null,
    cache: "no-store",
  });
  const parsed: unknown = await response.json().catch(() => null);
  const body = parsed !== null && typeof parsed === "object" && !Array.isArray(parsed) ? (parsed as Record<string, unknown>) : {};
  return { ok: response.ok, status: response.status, body };
}

export const bodyText = (body: Record<string, unknown>, key: string): string =>
  typeof body[key] === "string" ? (body[key] as string) : typeof body[key] === "number" ? String(body[key]) : "";

/** An error carrying the status of the answer that caused it. */
export class OnboardingRequestError extends Error {
  constructor(
    message: string,
    readonly status: number,
  ) {
    super(message);
    this.name = "OnboardingRequestError";
  }
}

/** Posts and answers the body; a failed status raises with the body's `error` or the fallback text. */
export async function postOrFail(path: string[], body: unknown, fallback: string, token?: string | null): Promise<Record<string, unknown>> {
  const answer = await answerOf(path, { body, token: token ?? null });
  if (!answer.ok) throw new OnboardingRequestError(bodyText(answer.body, "error") || fallback, answer.status);
  return answer.body;
}

export async function requestWorkspaceAccess(email: string, workspaceIdentifier: string): Promise<string | null> {
  const body = await postOrFail(
    ["workspace-access", "request"],
    { email: email.trim().toLowerCase(), workspaceIdentifier: workspaceIdentifier.trim() },
    "Failed to request workspace access",
  );
  return bodyText(body, "message") || null;
}

/** POST "/invitations/send"; the answer's body, for the caller's results. */
export async function sendInvitations(token: string, emails: string[], orgId: string): Promise<Record<string, unknown>> {
  const answer = await answerOf(["invitations", "send"], { body: { emails, orgId }, token });
  if (!answer.ok || typeof answer.body.error === "string") {
    throw new OnboardingRequestError(bodyText(answer.body, "error") || "Failed to send invitations", answer.status);
  }
  return answer.body;
}

export interface AcceptedInvitation {
  token: string;
  orgId: string;
}

export async function acceptInvitation(sessionToken: string, invitationToken: string): Promise<AcceptedInvitation> {
  const body = await postOrFail(["invitations", "accept"], { token: invitationToken }, "Failed to accept invitation", sessionToken);
  const token = bodyText(body, "token");
  if (!token) throw new OnboardingRequestError("Failed to accept invitation", 200);
  return { token, orgId: bodyText(body, "orgId") };
}

export async function namePreflight(orgName: string, signal?: AbortSignal): Promise<RawAnswer> {
  return answerOf(["auth", "organization-name-preflight"], { body: { orgName: orgName.trim() }, ...(signal ? { signal } : {}) });
}

export interface CreatedOrganization {
  orgId: string;
  orgName: string;
  token: string;
  needsWorkspaceRepair: boolean;
}

export async function createOrganization(token: string, orgName: string, teamSize: string, timezone: string): Promise<CreatedOrganization> {
  const request: Record<string, string> = { orgName, timezone };
  if (teamSize) request.teamSize = teamSize;
  const body = await postOrFail(["organizations"], request, "Failed to create organization", token);
  return {
    orgId: bodyText(body, "orgId"),
    orgName: bodyText(body, "orgName"),
    token: bodyText(body, "token"),
    needsWorkspaceRepair: body.needsWorkspaceRepair === true,
  };
}

export async function loadJson<T>(path: string[], token: string): Promise<T> {
  return requestJson<T>(workspaceApiUrl(...path), { token, cache: "no-store" });
}
