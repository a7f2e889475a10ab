import { useCallback, useEffect, useRef, useState } from "react";
import type { AppNavigate } from "../../app/navigation";
import { clearSession, ORG_ID_KEY, storedToken, TOKEN_KEY } from "../../app/session";
import { checkBillingAccess } from "../access/billing-access";
import { CreateWorkspaceDialog } from "../workspaces/create-workspace-dialog";
import { acceptInvitation, answerOf, OnboardingRequestError } from "./onboarding-api";
import { parsePendingInvitations, recoveryNotice, type PendingInvitation, type RepairNeededOrganization } from "./onboarding-data";
import { WorkspaceRecoveryView } from "./workspace-recovery-view";
import { parseWorkspaceList } from "../workspaces/workspace-tiles";
import { errorMessage } from "../../shared/error-message";

export interface NoOrganizationPageProps {
  search: { repairSource?: string; repairWorkspaceName?: string };
  navigate: AppNavigate;
}

/** "/onboarding/no-org": loads what a person without a workspace can do next. */
export function NoOrganizationPage({ search, navigate }: NoOrganizationPageProps) {
  const tokenRef = useRef<string | null>(storedToken());
  const loadRef = useRef<AbortController | null>(null);
  const [email, setEmail] = useState("");
  const [invitations, setInvitations] = useState<PendingInvitation[]>([]);
  const [repair, setRepair] = useState<RepairNeededOrganization[]>([]);
  const [loading, setLoading] = useState(true);
  const [loaded, setLoaded] = useState(false);
  const [accepting, setAccepting] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [creating, setCreating] = useState(false);

  const signOut = useCallback(() => {
    loadRef.current?.abort();
    clearSession();
    navigate({ to: "/login", search: {}, replace: true });
  }, [navigate]);

  const load = useCallback(
    async (spinner: boolean) => {
      const token = tokenRef.current;
      if (!token) {
        signOut();
        return;
      }
      loadRef.current?.abort();
      const controller = new AbortController();
      loadRef.current = controller;
      if (spinner) {
        setLoading(true);
        setLoaded(false);
      }
      const ask = (...path: string[]) => answerOf(path, { token, signal: controller.signal });
      const [me, orgs, pending] = await Promise.allSettled([ask("auth", "me"), ask("user", "orgs"), ask("invitations", "pending")]);
      if (controller.signal.aborted) return;
      const answered = [me, orgs, pending].flatMap((r) => (r.status === "fulfilled" ? [r.value] : []));
      if (answered.some((a) => a.status === 401)) {
        signOut();
        return;
      }
      for (const r of [me, orgs, pending]) if (r.status === "rejected") console.error("[NoOrganizationPage] Failed to load recovery state:", r.reason);
      if (me.status === "fulfilled") {
        const user = me.value.body.user as { email?: unknown } | undefined;
        setEmail(me.value.ok && typeof user?.email === "string" ? user.email : "");
      }
      if (orgs.status === "fulfilled") {
        setRepair(orgs.value.ok ? parseWorkspaceList(orgs.value.body.repairNeededOrganizations) : []);
      }
      if (pending.status === "fulfilled") {
        setInvitations(pending.value.ok ? parsePendingInvitations(pending.value.body.invitations) : []);
      }
      setLoaded(true);
      setLoading(false);
    },
    [signOut],
  );

  useEffect(() => {
    // eslint-disable-next-line react-hooks/set-state-in-effect -- the page loads its state from the service
    void load(true);
    const quiet = () => void load(false);
    const visible = () => document.visibilityState === "visible" && quiet();
    window.addEventListener("focus", quiet);
    document.addEventListener("visibilitychange", visible);
    return () => {
      window.removeEventListener("focus", quiet);
      document.removeEventListener("visibilitychange", visible);
      loadRef.current?.abort();
    };
  }, [load]);

  /** Stores the new session and goes where its billing allows. */
  const openWorkspace = async (token: string, orgId: string) => {
    tokenRef.current = token;
    localStorage.setItem(TOKEN_KEY, token);
    if (orgId) localStorage.setItem(ORG_ID_KEY, orgId);
    const access = await checkBillingAccess({ forceRefresh: true });
    navigate({ to: access.requiresPlanSelection ? "/select-plan" : "/", search: {}, replace: true });
  };

  const accept = async (invitationToken: string) => {
    const token = tokenRef.current;
    if (!token) {
      signOut();
      return;
    }
    setAccepting(invitationToken);
    setError(null);
    try {
      const granted = await acceptInvitation(token, invitationToken);
      await openWorkspace(granted.token, granted.orgId);
    } catch (caught) {
      if (caught instanceof OnboardingRequestError && caught.status === 401) {
        signOut();
        return;
      }
      console.error("[NoOrganizationPage] Failed to accept invitation:", caught);
      setError(errorMessage(caught, "Failed to accept invitation"));
      void load(false);
    } finally {
      setAccepting(null);
    }
  };

  const workspaceCreated = () => {
    setCreating(false);
    const token = storedToken();
    if (!token) {
      signOut();
      return;
    }
    const orgId = localStorage.getItem(ORG_ID_KEY) ?? "";
    void openWorkspace(token, orgId);
  };

  const notice = recoveryNotice(search.repairSource, search.repairWorkspaceName);

  return (
    <>
      <WorkspaceRecoveryView
        mode="no-workspaces"
        email={email}
        pendingInvitations={invitations}
        repairNeededOrganizations={repair}
        recoveryNotice={notice}
        recoveryFocus={notice ? "repair" : null}
        isLoading={loading}
        invitationsLoaded={loaded}
        acceptingToken={accepting}
        invitationError={error}
        onAccept={(t) => void accept(t)}
        onCreateOrganization={() => setCreating(true)}
        onRefresh={() => void load(false)}
        onSignOut={signOut}
      />
      <CreateWorkspaceDialog
        open={creating}
        token={creating ? storedToken() : null}
        onClose={() => {
          setCreating(false);
          void load(false);
        }}
        onCreated={workspaceCreated}
      />
    </>
  );
}
