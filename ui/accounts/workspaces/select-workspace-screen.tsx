import { useCallback, useEffect, useRef, useState } from "react";
import { ChevronRight, LogOut, Plus, RefreshCw, Wrench } from "lucide-react";
import { Alert } from "../../components/alert";
import { OrbiskWordmark } from "../../components/brand";
import { Button } from "../../components/button";
import { LoadingState } from "../../components/states";
import { Spinner } from "../../components/spinner";
import { Tooltip } from "../../components/tooltip";
import type { AppNavigate } from "../../app/navigation";
import { checkSessionToken, clearSession, ORG_ID_KEY, storedToken, TOKEN_KEY, tokenOrgId } from "../../app/session";
import { getErrorStatus } from "../../service/errors";
import { errorMessage } from "../../shared/error-message";
import { requestJson } from "../../service/request";
import { workspaceApiUrl } from "../../service/url";
import { checkBillingAccess } from "../access/billing-access";
import { switchOrg } from "../signin/auth-api";
import { CreateWorkspaceDialog } from "./create-workspace-dialog";
import { parseWorkspaceList, roleLabel, workspaceInitials, workspaceTileColour, type WorkspaceRecord } from "./workspace-tiles";

const LOAD_FAILED = "Failed to load your workspaces.";
const OPEN_FAILED = "Orbisk could not open that workspace. Please try again.";


/** The select-workspace screen: the session has no workspace yet. */
export function SelectWorkspaceScreen({ navigate }: { navigate: AppNavigate }) {
  const [workspaces, setWorkspaces] = useState<WorkspaceRecord[]>([]);
  const [repairNames, setRepairNames] = useState<string[]>([]);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [opening, setOpening] = useState<WorkspaceRecord | null>(null);
  const [creating, setCreating] = useState(false);
  const openingRef = useRef(false);

  const signOut = useCallback(() => {
    clearSession();
    navigate({ to: "/login", search: {}, replace: true });
  }, [navigate]);

  const load = useCallback(async () => {
    const token = storedToken();
    if (!token || !checkSessionToken(token)) {
      signOut();
      return;
    }
    setLoading(true);
    setError(null);
    try {
      const answer = await requestJson<{ orgs?: unknown; repairNeededOrganizations?: unknown }>(workspaceApiUrl("user", "orgs"), {
        token,
        cache: "no-store",
        fallbackError: LOAD_FAILED,
      });
      setWorkspaces(parseWorkspaceList(answer.orgs));
      setRepairNames(parseWorkspaceList(answer.repairNeededOrganizations).map((w) => w.name));
    } catch (failure) {
      const status = getErrorStatus(failure);
      if (status === 401 || status === 403) {
        signOut();
        return;
      }
      setError(errorMessage(failure, LOAD_FAILED));
    } finally {
      setLoading(false);
    }
  }, [signOut]);

  useEffect(() => {
    // The list loads from the service; the state updates arrive after the request.
    // eslint-disable-next-line react-hooks/set-state-in-effect
    void load();
  }, [load]);

  /** Stores the workspace's session and goes where its billing allows. */
  const openGranted = async (token: string, orgId: string) => {
    localStorage.setItem(TOKEN_KEY, token);
    localStorage.setItem(ORG_ID_KEY, orgId);
    const access = await checkBillingAccess({ forceRefresh: true });
    if (access.requiresPlanSelection) navigate({ to: "/select-plan", search: {}, replace: true });
    else navigate({ to: "/", search: {}, replace: true });
  };

  const workspaceCreated = () => {
    setCreating(false);
    const token = storedToken();
    const orgId = tokenOrgId(token);
    if (token && orgId) void openGranted(token, orgId);
    else void load();
  };

  const open = async (workspace: WorkspaceRecord) => {
    if (openingRef.current) return;
    const token = storedToken();
    if (!token) {
      signOut();
      return;
    }
    openingRef.current = true;
    setOpening(workspace);
    setError(null);
    try {
      const session = await switchOrg(token, workspace.id, OPEN_FAILED);
      await openGranted(session.token, session.orgId);
    } catch (failure) {
      const status = getErrorStatus(failure);
      if (status === 401 || status === 403) {
        signOut();
        return;
      }
      setError(errorMessage(failure, OPEN_FAILED));
    } finally {
      openingRef.current = false;
      setOpening(null);
    }
  };

  const busy = opening !== null;

  return (
    <div className="flex h-full flex-col bg-surface">
      <header className="flex h-16 shrink-0 items-center justify-between border-b border-border bg-background px-6">
        <div className="flex items-center gap-4">
          <OrbiskWordmark />
          <span className="hidden h-5 w-px bg-border sm:block" />
          <span className="hidden text-sm text-muted-foreground sm:block">Choose where to work</span>
        </div>
        <Button variant="ghost" size="sm" onClick={signOut}>
          <LogOut />
          Sign out
        </Button>
      </header>
      <main className="flex flex-1 justify-center overflow-y-auto px-6 py-12">
        <div className="flex w-full max-w-lg flex-col gap-6 animate-rise-in">
          <div className="flex items-start justify-between gap-4">
            <div className="flex flex-col gap-1.5">
              <h1 className="text-2xl font-semibold tracking-tight">Select a workspace</h1>
              <p className="text-sm text-muted-foreground">Pick the workspace you want to open.</p>
            </div>
            <Tooltip content="Refresh">
              <Button
                variant="outline"
                size="icon"
                aria-label="Refresh workspaces"
                disabled={loading || busy}
                onClick={() => void load()}
              >
                <RefreshCw className={loading ? "animate-spin motion-reduce:animate-none" : undefined} />
              </Button>
            </Tooltip>
          </div>

          {error && <Alert tone="destructive">{error}</Alert>}
          {repairNames.length > 0 && (
            <Alert
              tone="warning"
              icon={<Wrench className="mt-0.5 size-4 shrink-0" aria-hidden />}
              title="Some workspaces need repair"
              actions={
                <Button variant="outline" size="sm" onClick={() => navigate({ to: "/onboarding/no-org", search: {} })}>
                  View
                </Button>
              }
            >
              {repairNames.length === 1
                ? `${repairNames[0]} is still being prepared.`
                : `${repairNames.length} workspaces are still being prepared.`}
            </Alert>
          )}

          {loading ? (
            <LoadingState label="Loading workspaces..." className="rounded-panel border border-border bg-background" />
          ) : workspaces.length === 0 ? (
            <div className="flex flex-col items-center gap-1.5 rounded-panel border border-dashed border-border bg-background px-6 py-10 text-center">
              <p className="font-semibold">No active workspaces yet</p>
              <p className="text-sm text-muted-foreground">Create a new workspace to continue, or ask an admin to invite you.</p>
            </div>
          ) : (
            <ul className="flex flex-col overflow-hidden rounded-panel border border-border bg-background shadow-panel">
              {workspaces.map((workspace, index) => {
                const colour = workspaceTileColour(index, workspace.id, workspace.name);
                return (
                  <li key={workspace.id} className="border-b border-border last:border-b-0">
                    <button
                      type="button"
                      disabled={busy}
                      onClick={() => void open(workspace)}
                      className="group flex w-full items-center gap-3.5 px-4 py-3.5 text-left transition-colors hover:bg-muted/60 disabled:opacity-60"
                    >
                      <span
                        className="flex size-10 shrink-0 items-center justify-center rounded-xl text-sm font-semibold"
                        style={{ background: colour.background, color: colour.text }}
                      >
                        {workspaceInitials(workspace.name)}
                      </span>
                      <span className="flex min-w-0 flex-1 flex-col">
                        <span className="truncate text-sm font-semibold">{workspace.name}</span>
                        <span className="text-xs text-muted-foreground">{roleLabel(workspace.role)}</span>
                      </span>
                      {opening?.id === workspace.id ? (
                        <Spinner className="text-muted-foreground" />
                      ) : (
                        <ChevronRight className="size-4 text-muted-foreground transition-transform group-hover:translate-x-0.5" />
                      )}
                    </button>
                  </li>
                );
              })}
            </ul>
          )}
          {opening && <p className="text-center text-sm text-muted-foreground">{`Opening ${opening.name}...`}</p>}
          <Button variant="outline" size="lg" disabled={busy || !storedToken()} onClick={() => setCreating(true)}>
            <Plus />
            Create new workspace
          </Button>
          <CreateWorkspaceDialog open={creating} onClose={() => setCreating(false)} onCreated={workspaceCreated} />
        </div>
      </main>
    </div>
  );
}
