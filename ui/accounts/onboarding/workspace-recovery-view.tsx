import { useState } from "react";
import { ArrowLeft, Building2, LogOut, Mail, Plus, RefreshCw, Users, Wrench } from "lucide-react";
import { Alert } from "../../components/alert";
import { Badge } from "../../components/badge";
import { Button } from "../../components/button";
import { cn } from "../../components/cn";
import { roleLabel } from "../workspaces/workspace-tiles";
import { WorkspaceAccessRequestDialog } from "../signup/workspace-access-request-dialog";
import { repairGroups, type PendingInvitation, type RecoveryNotice, type RepairNeededOrganization } from "./onboarding-data";

export interface WorkspaceRecoveryViewProps {
  mode: "no-workspaces" | "pending-invitations";
  email: string;
  pendingInvitations: PendingInvitation[];
  repairNeededOrganizations: RepairNeededOrganization[];
  recoveryNotice?: RecoveryNotice | null;
  recoveryFocus?: "repair" | null;
  isLoading: boolean;
  invitationsLoaded: boolean;
  acceptingToken: string | null;
  invitationError: string | null;
  onAccept: (token: string) => void;
  onCreateOrganization: () => void;
  onRefresh: () => void;
  onBackToWorkspace?: () => void;
  onSignOut?: () => void;
}

type Case = "repair" | "choosing" | "pending";

const HEADERS: Record<Case, [string, string, string]> = {
  repair: [
    "Workspace repair",
    "Your workspace is still being prepared",
    "Your account and workspace were created successfully. Orbisk is still finishing setup, so this page is focused on repair status first. Other recovery options are still available below if you need them.",
  ],
  choosing: [
    "Workspace access",
    "Choose how you want to continue",
    "Decide whether you want to join an existing workspace or start a new one. You can switch paths at any time on this screen.",
  ],
  pending: [
    "Pending invitations",
    "Choose an invitation",
    "Select the workspace you want to join. Each invitation is kept separate so you can choose the right organization explicitly.",
  ],
};

/** A signed-in person without a usable workspace: invitations, workspaces under repair, join or create. */
export function WorkspaceRecoveryView(props: WorkspaceRecoveryViewProps) {
  const { mode, email, pendingInvitations: invitations, invitationsLoaded } = props;
  const view: Case = props.recoveryFocus === "repair" ? "repair" : mode === "no-workspaces" ? "choosing" : "pending";
  const count = invitations.length;
  const [path, setPath] = useState<"join" | "create">(count > 0 ? "join" : "create");
  const [followedCount, setFollowedCount] = useState(count);
  if (followedCount !== count) {
    setFollowedCount(count);
    setPath(count > 0 ? "join" : "create");
  }

  if (props.isLoading) {
    return (
      <div className="mx-auto flex w-full max-w-2xl flex-col gap-4 px-6 py-12" aria-busy="true">
        {[0, 1, 2].map((i) => (
          <div key={i} className="h-20 animate-pulse rounded-panel bg-muted motion-reduce:animate-none" />
        ))}
      </div>
    );
  }

  const [eyebrow, title, description] = HEADERS[view];
  const groups = repairGroups(props.repairNeededOrganizations);
  const showInvitations = !(view === "choosing" && path === "create");

  return (
    <div className="h-full overflow-y-auto bg-surface">
      <div className="mx-auto flex w-full max-w-2xl flex-col gap-6 px-6 py-12 animate-rise-in">
        <header className="flex flex-col gap-3">
          <span className="text-xs font-semibold uppercase tracking-wide text-accent">{eyebrow}</span>
          <h1 className="text-2xl font-semibold tracking-tight">{title}</h1>
          <p className="text-sm text-muted-foreground">{description}</p>
          {email && <p className="text-sm text-muted-foreground">{`Signed in as ${email}`}</p>}
          <div className="flex flex-wrap gap-2">
            {props.onSignOut && (
              <Button variant="outline" size="sm" onClick={props.onSignOut}>
                <LogOut />
                Sign out
              </Button>
            )}
            {props.onBackToWorkspace && mode !== "no-workspaces" && (
              <Button variant="outline" size="sm" onClick={props.onBackToWorkspace}>
                <ArrowLeft />
                Back to workspace
              </Button>
            )}
            {view === "repair" && (
              <Button variant="outline" size="sm" onClick={props.onRefresh}>
                <RefreshCw />
                Refresh status
              </Button>
            )}
            {view === "pending" && (
              <>
                <WorkspaceAccessRequestDialog triggerLabel="Request access" defaultEmail={email} />
                <Button variant="outline" size="sm" onClick={props.onCreateOrganization}>
                  <Plus />
                  Create new organization
                </Button>
              </>
            )}
          </div>
        </header>

        {view === "choosing" && (
          <div className="grid gap-2.5 sm:grid-cols-2">
            <PathCard selected={path === "join"} onClick={() => setPath("join")} icon={<Users />} title="Join an existing workspace" text="Use a pending invitation, recover an invite email, or request access from an admin.">
              {count > 0 && <Badge tone="accent">{`${count} ${count === 1 ? "invite" : "invites"}`}</Badge>}
            </PathCard>
            <PathCard selected={path === "create"} onClick={() => setPath("create")} icon={<Building2 />} title="Create a new workspace" text="Start a brand-new organization and invite teammates after setup." />
          </div>
        )}

        {view === "choosing" && path === "create" && (
          <section className="flex flex-col gap-3 rounded-panel border border-border bg-background p-5">
            <h2 className="text-base font-semibold">Create a new workspace</h2>
            <p className="text-sm text-muted-foreground">
              This creates a separate organization under your account. If you were expecting an invite instead, switch back to the join path above.
            </p>
            <div className="flex flex-wrap gap-2">
              <Button onClick={props.onCreateOrganization}>
                <Plus />
                Create new organization
              </Button>
              <Button variant="outline" onClick={() => setPath("join")}>
                Join existing workspace instead
              </Button>
            </div>
          </section>
        )}

        {props.recoveryNotice && (
          <Alert tone="warning" icon={<Wrench className="mt-0.5 size-4 shrink-0" aria-hidden />} title={props.recoveryNotice.title}>
            {props.recoveryNotice.description}
          </Alert>
        )}

        {props.repairNeededOrganizations.length > 0 && (
          <section className="flex flex-col gap-3">
            <div className="flex flex-col gap-1">
              <h2 className="text-base font-semibold">Workspaces still being repaired</h2>
              <p className="text-sm text-muted-foreground">These workspaces were created successfully but still need setup repair before they can be opened.</p>
            </div>
            <RepairGroup
              title="Workspaces you can help repair"
              text="You are an owner or admin in these workspaces, so you can track and follow up on the repair directly."
              note="You can monitor this repair directly. Refresh status here, and contact support if setup does not recover soon."
              list={groups.canHelp}
            />
            <RepairGroup
              title="Workspaces waiting on someone else"
              text="You are a member in these workspaces. An owner or admin needs to complete the repair before you can enter."
              note="An owner or admin needs to finish the repair for this workspace. Check back shortly or contact them if it stays unavailable."
              list={groups.waiting}
            />
          </section>
        )}

        {showInvitations && (
          <section className="flex flex-col gap-3" aria-label="Invitations">
            <div className="flex items-end justify-between gap-3">
              <div className="flex flex-col gap-1">
                <h2 className="text-base font-semibold">
                  {view === "repair" ? "Other ways to continue" : view === "choosing" ? "Join an existing workspace" : "Pending invitations"}
                </h2>
                <p className="text-sm text-muted-foreground">
                  {!invitationsLoaded
                    ? "Loading your pending invitations."
                    : view === "repair"
                      ? "While setup finishes, you can still join another workspace, request access, or create a separate organization if you need to keep moving."
                      : view === "choosing"
                        ? "Choose a pending invitation below, recover one by email, or request access if you have not been invited yet."
                        : "Choose one invitation to continue into that workspace."}
                </p>
              </div>
              <span className="shrink-0 text-xs text-muted-foreground">{`${count} available`}</span>
            </div>
            {view !== "pending" && (
              <div className="flex flex-wrap gap-2">
                <WorkspaceAccessRequestDialog triggerLabel="Request access" defaultEmail={email} />
                {view === "repair" && (
                  <Button variant="outline" size="sm" onClick={props.onCreateOrganization}>
                    <Plus />
                    Create another organization
                  </Button>
                )}
              </div>
            )}
            {props.invitationError && <Alert tone="destructive">{props.invitationError}</Alert>}
            {!invitationsLoaded ? (
              <p className="text-sm text-muted-foreground">Loading invitations...</p>
            ) : count === 0 ? (
              view === "choosing" ? (
                <div className="flex flex-col items-start gap-2 rounded-panel border border-dashed border-border bg-background p-5">
                  <p className="font-semibold">No pending invitations</p>
                  <p className="text-sm text-muted-foreground">
                    Recover the invitation email or request access to the workspace you need. If you want to start something separate instead, switch to the create path above.
                  </p>
                  <WorkspaceAccessRequestDialog triggerLabel="Request workspace access" defaultEmail={email} />
                </div>
              ) : (
                <div className="flex flex-col items-start gap-2 rounded-panel border border-dashed border-border bg-background p-5">
                  <p className="font-semibold">No pending invitations</p>
                  <p className="text-sm text-muted-foreground">
                    {mode === "no-workspaces"
                      ? "If someone invited you recently, recover the invitation email, request access to the workspace you need, or create a new organization now."
                      : "There are no pending workspace invitations right now."}
                  </p>
                  <Button variant="outline" size="sm" onClick={props.onCreateOrganization}>
                    <Plus />
                    Create new organization
                  </Button>
                </div>
              )
            ) : (
              <ul className="flex flex-col gap-2.5">
                {invitations.map((invitation) => {
                  const joining = props.acceptingToken === invitation.token;
                  return (
                    <li key={invitation.token} className="flex items-center gap-4 rounded-panel border border-border bg-background p-4">
                      <span className="flex size-10 shrink-0 items-center justify-center rounded-lg bg-accent-soft text-accent">
                        <Mail className="size-[18px]" aria-hidden />
                      </span>
                      <div className="flex min-w-0 flex-1 flex-col">
                        <span className="text-xs text-muted-foreground">Invitation</span>
                        <span className="truncate font-semibold">{invitation.organizationName}</span>
                        <span className="text-xs text-muted-foreground">
                          {`Invited by ${invitation.inviterName}`} · {`${invitation.expiresInDays}d left`}
                        </span>
                      </div>
                      <Button size="sm" disabled={joining || props.acceptingToken !== null} onClick={() => props.onAccept(invitation.token)}>
                        {joining ? "Joining workspace..." : "Join workspace"}
                      </Button>
                    </li>
                  );
                })}
              </ul>
            )}
          </section>
        )}
      </div>
    </div>
  );
}

function PathCard({ selected, onClick, icon, title, text, children }: { selected: boolean; onClick: () => void; icon: React.ReactNode; title: string; text: string; children?: React.ReactNode }) {
  return (
    <button
      type="button"
      aria-pressed={selected}
      onClick={onClick}
      className={cn("flex items-start gap-3 rounded-panel border bg-background p-4 text-left transition-colors", selected ? "border-ink" : "border-border hover:bg-muted/40")}
    >
      <span className="flex size-9 shrink-0 items-center justify-center rounded-lg bg-accent-soft text-accent [&_svg]:size-[18px]">{icon}</span>
      <span className="flex flex-col gap-1">
        <span className="flex items-center gap-2 text-sm font-semibold">
          {title}
          {children}
        </span>
        <span className="text-sm text-muted-foreground">{text}</span>
      </span>
    </button>
  );
}

function RepairGroup({ title, text, note, list }: { title: string; text: string; note: string; list: RepairNeededOrganization[] }) {
  if (list.length === 0) return null;
  return (
    <div className="flex flex-col gap-2 rounded-panel border border-border bg-background p-4">
      <h3 className="text-sm font-semibold">{title}</h3>
      <p className="text-sm text-muted-foreground">{text}</p>
      <ul className="flex flex-col gap-2">
        {list.map((org) => (
          <li key={org.id} className="flex flex-col gap-1 rounded-control bg-muted/50 p-3">
            <span className="flex flex-wrap items-center gap-2 text-sm font-medium">
              {org.name}
              <Badge>{roleLabel(org.role)}</Badge>
              <Badge tone="warning">Repair needed</Badge>
            </span>
            <span className="text-xs text-muted-foreground">{note}</span>
          </li>
        ))}
      </ul>
    </div>
  );
}
