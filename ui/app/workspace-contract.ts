/** Small rules the app root and the shell apply to what the workspace loader hands them. */
import type { CurrentUser, WorkspaceListEntry } from "./workspace-loader/loader";

/** The display name: first and last name joined by one space. */
export function displayName(user: Pick<CurrentUser, "first_name" | "last_name"> | null): string {
  if (!user) return "";
  return [user.first_name, user.last_name].filter((part) => typeof part === "string" && part.trim() !== "").join(" ");
}

/** The role of the active workspace in the list, "member" when it is not there. */
export function currentRole(workspaces: readonly WorkspaceListEntry[], orgId: string | null): string {
  return workspaces.find((w) => w.id === orgId)?.role ?? "member";
}

/**
 * The active workspace: none without a token or an `orgId` claim; once the
 * list has loaded, none when the workspace is not accessible; else the claim.
 */
export function activeWorkspaceId(
  token: string | null,
  claimedOrg: string | null,
  list: { hasLoadedOrganizations: boolean; isActiveOrgAccessible: boolean },
): string | null {
  if (!token || !claimedOrg) return null;
  if (list.hasLoadedOrganizations && !list.isActiveOrgAccessible) return null;
  return claimedOrg;
}
