import { useRef, useState } from "react";
import { useNavigate } from "@tanstack/react-router";
import { Alert } from "../../components/alert";
import { Button } from "../../components/button";
import { Dialog } from "../../components/dialog";
import { ORG_ID_KEY, storedToken, TOKEN_KEY, tokenOrgId } from "../../app/session";
import { checkBillingAccess, classifyWorkspace } from "../access/billing-access";
import { createOrganization, OnboardingRequestError, sendInvitations } from "../onboarding/onboarding-api";
import { inviteResultsFrom, type InviteResults } from "../onboarding/onboarding-data";
import { TeammateInviteForm } from "../onboarding/teammate-invite-form";
import { WorkspaceDetailsForm } from "../onboarding/workspace-details-form";
import { resolvedTimeZone } from "../signup/signup-rules";
import { errorMessage } from "../../shared/error-message";

export interface CreateWorkspaceDialogProps {
  open: boolean;
  onClose: () => void;
  onCreated?: (orgId: string, name: string) => void;
  /** The session the workspace is created with; the stored token when absent. */
  token?: string | null;
}

type Stage = "organization" | "invite" | "repair";

const TITLES: Record<Stage, string> = {
  organization: "Create Organization",
  invite: "Invite Teammates",
  repair: "Workspace Setup Still Running",
};
const EXPIRED = "Your session expired. Sign in again and then retry this action.";

/** Creates a workspace, then offers to invite teammates into it. */
export function CreateWorkspaceDialog({ open, onClose, onCreated, token: givenToken }: CreateWorkspaceDialogProps) {
  return open ? <CreateWorkspaceFlow onClose={onClose} onCreated={onCreated} token={givenToken ?? storedToken()} /> : null;
}

function CreateWorkspaceFlow({ onClose, onCreated, token: initialToken }: Omit<CreateWorkspaceDialogProps, "open" | "token"> & { token: string | null }) {
  const navigate = useNavigate();
  const [stage, setStage] = useState<Stage>("organization");
  const [token, setToken] = useState(initialToken);
  const [name, setName] = useState("");
  const [teamSize, setTeamSize] = useState("");
  const [created, setCreated] = useState<{ id: string; name: string } | null>(null);
  const [repairName, setRepairName] = useState("");
  const [emails, setEmails] = useState<string[]>([]);
  const [results, setResults] = useState<InviteResults | null>(null);
  const [busy, setBusy] = useState(false);
  const busyRef = useRef(false);
  const [error, setError] = useState<string | null>(null);
  const [expired, setExpired] = useState(false);

  const go = (to: string, search: Record<string, string> = {}) => void navigate({ to, search, replace: true } as never);

  const failure = (caught: unknown, fallback: string) => {
    if (caught instanceof OnboardingRequestError && caught.status === 401) {
      setExpired(true);
      return EXPIRED;
    }
    return errorMessage(caught, fallback);
  };

  const create = async () => {
    if (busyRef.current) return;
    busyRef.current = true;
    setBusy(true);
    setError(null);
    setExpired(false);
    try {
      if (!token) {
        setExpired(true);
        setError("Your session expired. Sign in again and then retry workspace creation.");
        return;
      }
      const answer = await createOrganization(token, name, teamSize, resolvedTimeZone());
      if (!answer.orgId || answer.needsWorkspaceRepair) {
        setRepairName(answer.orgName || name);
        if (answer.token) setToken(answer.token);
        setStage("repair");
        return;
      }
      if (!answer.token) {
        setError("Organization was created, but the workspace session could not be prepared");
        return;
      }
      setCreated({ id: answer.orgId, name: answer.orgName || name });
      setToken(answer.token);
      localStorage.setItem(TOKEN_KEY, answer.token);
      localStorage.setItem(ORG_ID_KEY, answer.orgId);
      // A workspace held at plan selection goes to the plan gate first.
      if ((await checkBillingAccess({ forceRefresh: true })).requiresPlanSelection) {
        onClose();
        go("/select-plan");
        return;
      }
      setStage("invite");
    } catch (caught) {
      setError(failure(caught, "Failed to create organization"));
    } finally {
      busyRef.current = false;
      setBusy(false);
    }
  };

  const finish = () => {
    if (created) onCreated?.(created.id, created.name);
    onClose();
  };

  const send = async (list: string[]) => {
    if (!created || list.length === 0 || !token) {
      finish();
      return;
    }
    if (busyRef.current) return;
    busyRef.current = true;
    setBusy(true);
    setError(null);
    try {
      setResults(inviteResultsFrom(await sendInvitations(token, list, created.id)));
    } catch (caught) {
      setError(failure(caught, "Failed to send invitations"));
      throw caught;
    } finally {
      busyRef.current = false;
      setBusy(false);
    }
  };

  const continueAfterRepair = async () => {
    const orgId = tokenOrgId(token);
    const kind = await classifyWorkspace(orgId);
    onClose();
    if (kind === "billing") go("/select-plan");
    else if (kind === "no-org") go("/onboarding/no-org", { repairSource: "create-org", repairWorkspaceName: repairName || created?.name || name });
    else go("/");
  };

  return (
    <Dialog open onOpenChange={(next) => !next && !busy && (created ? finish() : onClose())} locked={busy} title={TITLES[stage]} className="max-w-lg">
      {stage === "organization" && (
        <>
          {expired && <Alert tone="destructive">Your session expired while creating this workspace. Close this dialog, sign in again, and retry.</Alert>}
          <WorkspaceDetailsForm
            orgName={name}
            teamSize={teamSize}
            recoveryEmail=""
            offerJoin={false}
            onChange={(patch) => {
              if (patch.orgName !== undefined) setName(patch.orgName);
              if (patch.teamSize !== undefined) setTeamSize(patch.teamSize);
            }}
            onNext={() => void create()}
            onBack={onClose}
            isLoading={busy}
            error={error}
          />
        </>
      )}
      {stage === "invite" && (
        <TeammateInviteForm onChange={setEmails} onSend={(list) => send(list.length ? list : emails)} onSkip={finish} isLoading={busy} error={error} inviteResults={results} />
      )}
      {stage === "repair" && (
        <div className="flex flex-col gap-4">
          <h3 className="text-base font-semibold">Workspace created, setup is still finishing</h3>
          <p className="text-sm text-muted-foreground">
            {repairName ? `${repairName} was created successfully, but setup hit a temporary issue.` : "Your workspace was created successfully, but setup hit a temporary issue."}
          </p>
          <Alert tone="neutral">Your session is still valid. We will route you to the recovery view so you can keep working while this workspace finishes repairing.</Alert>
          <div className="flex justify-end gap-2">
            <Button variant="outline" onClick={onClose}>
              Close
            </Button>
            <Button onClick={() => void continueAfterRepair()}>Continue</Button>
          </div>
        </div>
      )}
    </Dialog>
  );
}
