/**
 * Switching the open workspace: the service answers a new token bound to the
 * target, and the session transition takes it from there. A splash covers the
 * window meanwhile, and a stored record keeps it if the window reloads.
 */
import { hideSwitchSplash, showSwitchSplash, type OrgSwitchingRecord } from "../../app/splash";
import { ORG_SWITCHING_KEY } from "../../app/session";
import { getErrorStatus } from "../../service/errors";
import { requestJson } from "../../service/request";
import { workspaceApiUrl } from "../../service/url";
import { markSwitchTarget } from "./last-channel";
import type { WorkspaceRecord } from "./workspace-tiles";
import { lostAccessText, showWorkspaceNotice } from "./workspace-notice";

export interface OrgSwitchContext {
  token: string | null;
  currentOrgId: string | null;
  workspaces: readonly WorkspaceRecord[];
  theme: "light" | "dark";
  handleSessionInvalid(): void;
  /** Marks the loader's scope so answers of the old workspace are dropped. */
  beginWorkspaceSwitch(orgId: string): void;
  runSessionTransition(token: string, orgId: string | null): Promise<void>;
  /** The service says the user is no longer a member of the target: reload the workspace list. */
  workspaceGone?(orgId: string): void;
}

/** Answers true when the switch went through or the target is already open. */
export async function handleOrgSwitch(targetOrgId: string, context: OrgSwitchContext): Promise<boolean> {
  const { token } = context;
  if (!token) return false;
  if (targetOrgId === context.currentOrgId) return true;

  const record: OrgSwitchingRecord = {
    orgName: context.workspaces.find((w) => w.id === targetOrgId)?.name ?? null,
    bgColor: getComputedStyle(document.body).backgroundColor,
    isDark: context.theme === "dark",
  };
  localStorage.setItem(ORG_SWITCHING_KEY, JSON.stringify(record));
  showSwitchSplash(record);
  const finish = () => {
    localStorage.removeItem(ORG_SWITCHING_KEY);
    hideSwitchSplash();
  };

  let answer: { token?: unknown; orgId?: unknown };
  try {
    answer = await requestJson(workspaceApiUrl("auth", "switch-org"), { method: "POST", token, body: { orgId: targetOrgId } });
  } catch (error) {
    finish();
    const status = getErrorStatus(error);
    if (status === 401) {
      context.handleSessionInvalid();
    } else if (status === 403 || status === 404) {
      // Removed meanwhile: the open workspace stays; the stale tile goes and the user is told why.
      showWorkspaceNotice(lostAccessText(record.orgName));
      context.workspaceGone?.(targetOrgId);
    } else {
      console.error("[MainApp] Failed to switch org:", error instanceof Error ? error.message : error);
    }
    return false;
  }
  const newToken = typeof answer.token === "string" ? answer.token : "";
  const newOrgId = typeof answer.orgId === "string" ? answer.orgId : typeof answer.orgId === "number" ? String(answer.orgId) : "";
  if (!newToken) {
    finish();
    console.error("[MainApp] Failed to switch org:", "the answer carried no token");
    return false;
  }
  try {
    markSwitchTarget(newOrgId || targetOrgId);
    context.beginWorkspaceSwitch(newOrgId || targetOrgId);
    await context.runSessionTransition(newToken, newOrgId || null);
  } finally {
    finish();
  }
  return true;
}
