/**
 * The account and workspace settings requests: the user's names, the
 * password change and the workspace name.
 */
import type { CurrentUser } from "../../app/workspace-loader/loader";
import { isRecord } from "../../shared/values";
import { OrbiskApiError } from "../../service/errors";
import { requestJson, settingsRequest } from "../../service/request";
import { workspaceApiUrl } from "../../service/url";

/** Saves the names; answers the new user record. A 401 stays an `OrbiskApiError` with its status. */
export async function saveProfile(token: string | null, firstName: string, lastName: string): Promise<CurrentUser> {
  const answer = await requestJson<{ user?: unknown }>(workspaceApiUrl("profile"), {
    method: "PUT",
    token,
    body: { firstName, lastName },
    fallbackError: "Failed to update profile",
  });
  if (!isRecord(answer.user)) throw new OrbiskApiError("Failed to update profile", 200, answer);
  return answer.user as unknown as CurrentUser;
}

/** Changes the password; a refusal is an `OrbiskApiError` whose payload may list each failed rule. */
export async function changePassword(token: string | null, currentPassword: string, newPassword: string): Promise<void> {
  await requestJson<unknown>(workspaceApiUrl("auth", "change-password"), {
    method: "POST",
    token,
    body: { currentPassword, newPassword },
    fallbackError: "Failed to change password",
  });
}

/** Renames the workspace; answers the stored name. */
export async function renameWorkspace(token: string | null, orgId: string, name: string): Promise<string> {
  const answer = await settingsRequest<{ org?: { name?: unknown } }>(`/orgs/${encodeURIComponent(orgId)}`, token, {
    method: "PATCH",
    body: { name },
  });
  return typeof answer.org?.name === "string" ? answer.org.name : name;
}
