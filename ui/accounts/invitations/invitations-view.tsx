import { useCallback, useEffect, useRef, useState } from "react";
import { useSidebarData } from "../../app/sidebar-data";
import { acceptInvitation, answerOf, OnboardingRequestError } from "../onboarding/onboarding-api";
import { parsePendingInvitations, type PendingInvitation, type RepairNeededOrganization } from "../onboarding/onboarding-data";
import { WorkspaceRecoveryView } from "../onboarding/workspace-recovery-view";
import { parseWorkspaceList } from "../workspaces/workspace-tiles";
import { errorMessage } from "../../shared/error-message";

export interface InvitationsViewProps {
  mode: "no-workspaces" | "pending-invitations";
  onBack?: () => void;
}

/**
 * The pending invitations inside the app root: the "invites" view of an open
 * workspace, and the recovery view of a user whose workspace list is empty.
 * Accepting joins the workspace and opens it through a workspace switch.
 */
export function InvitationsView({ mode, onBack }: InvitationsViewProps) {
  const data = useSidebarData();
  const { token, sessionInvalid } = data;
  const [invitations, setInvitations] = useState<PendingInvitation[]>([]);
  const [repair, setRepair] = useState<RepairNeededOrganization[]>([]);
  const [loaded, setLoaded] = useState(false);
  const [accepting, setAccepting] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const loading = useRef<AbortController | null>(null);

  const load = useCallback(async () => {
    if (!token) return;
    loading.current?.abort();
    const controller = new AbortController();
    loading.current = controller;
    const [orgs, pending] = await Promise.allSettled([
      answerOf(["user", "orgs"], { token, signal: controller.signal }),
      answerOf(["invitations", "pending"], { token, signal: controller.signal }),
    ]);
    if (controller.signal.aborted) return;
    if ([orgs, pending].some((r) => r.status === "fulfilled" && r.value.status === 401)) {
      sessionInvalid();
      return;
    }
    if (orgs.status === "fulfilled" && orgs.value.ok) setRepair(parseWorkspaceList(orgs.value.body.repairNeededOrganizations));
    if (pending.status === "fulfilled") setInvitations(pending.value.ok ? parsePendingInvitations(pending.value.body.invitations) : []);
    setLoaded(true);
  }, [token, sessionInvalid]);

  useEffect(() => {
    // eslint-disable-next-line react-hooks/set-state-in-effect -- the view loads its list from the service
    void load();
    return () => loading.current?.abort();
  }, [load]);

  const accept = async (invitationToken: string) => {
    if (!token || accepting) return;
    setAccepting(invitationToken);
    setError(null);
    try {
      const granted = await acceptInvitation(token, invitationToken);
      if (!(await data.switchWorkspace(granted.orgId))) {
        setError("Failed to switch workspace");
        void load();
      }
    } catch (caught) {
      if (caught instanceof OnboardingRequestError && caught.status === 401) {
        sessionInvalid();
        return;
      }
      setError(errorMessage(caught, "Failed to accept invitation"));
      void load();
    } finally {
      setAccepting(null);
    }
  };

  return (
    <WorkspaceRecoveryView
      mode={mode}
      email={data.currentUser?.email ?? ""}
      pendingInvitations={invitations}
      repairNeededOrganizations={repair}
      isLoading={false}
      invitationsLoaded={loaded}
      acceptingToken={accepting}
      invitationError={error}
      onAccept={(t) => void accept(t)}
      onCreateOrganization={data.openCreateWorkspace}
      onRefresh={() => void load()}
      onBackToWorkspace={mode === "pending-invitations" ? (onBack ?? (() => data.navigate({ kind: "back-to-workspace" }))) : undefined}
      onSignOut={data.signOut}
    />
  );
}
