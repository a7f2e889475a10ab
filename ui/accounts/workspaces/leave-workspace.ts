/**
 * Leaving a workspace: the service answers a session for the next workspace
 * (or none), and the session transition takes it from there.
 */
import { getErrorStatus } from "../../service/errors";
import { requestJson } from "../../service/request";
import { workspaceApiUrl } from "../../service/url";
import { idText } from "../../shared/values";

export const LEAVE_FAILED = "Failed to leave workspace";
export const SESSION_EXPIRED = "Session expired";

export interface LeaveContext {
  token: string | null;
  handleSessionInvalid(): void;
  runSessionTransition(token: string, orgId: string | null): Promise<void>;
}

/** Leaves the workspace; throws with the text to show when it could not. */
export async function leaveWorkspace(orgId: string, context: LeaveContext): Promise<void> {
  if (!context.token) throw new Error(SESSION_EXPIRED);
  let answer: { token?: unknown; orgId?: unknown; error?: unknown };
  try {
    answer = await requestJson(workspaceApiUrl("orgs", orgId, "leave"), {
      method: "POST",
      token: context.token,
      fallbackError: LEAVE_FAILED,
    });
  } catch (error) {
    if (getErrorStatus(error) === 401) {
      context.handleSessionInvalid();
      throw new Error(SESSION_EXPIRED, { cause: error });
    }
    throw error;
  }
  if (typeof answer.token !== "string" || answer.token === "") {
    throw new Error(typeof answer.error === "string" && answer.error ? answer.error : LEAVE_FAILED);
  }
  await context.runSessionTransition(answer.token, idText(answer.orgId));
}
