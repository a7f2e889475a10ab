import { useState, type FormEvent } from "react";
import { Alert } from "../../components/alert";
import { Button } from "../../components/button";
import { Dialog } from "../../components/dialog";
import { Field, Input } from "../../components/input";
import { requestWorkspaceAccess } from "../onboarding/onboarding-api";
import { errorMessage } from "../../shared/error-message";

export interface WorkspaceAccessRequestDialogProps {
  triggerLabel: string;
  defaultEmail?: string;
  defaultWorkspace?: string;
  triggerStyle?: "outline" | "link";
}

const SENT = "If that workspace exists, its admins will receive your request shortly.";

/** Asks the admins of a workspace (named, by slug or by address) to let an address in. */
export function WorkspaceAccessRequestDialog({
  triggerLabel,
  defaultEmail = "",
  defaultWorkspace = "",
  triggerStyle = "outline",
}: WorkspaceAccessRequestDialogProps) {
  const [open, setOpen] = useState(false);
  const [email, setEmail] = useState(defaultEmail);
  const [workspace, setWorkspace] = useState(defaultWorkspace);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [done, setDone] = useState<string | null>(null);

  // Each field follows its default whenever that changes.
  const [defaults, setDefaults] = useState({ email: defaultEmail, workspace: defaultWorkspace });
  if (defaults.email !== defaultEmail || defaults.workspace !== defaultWorkspace) {
    if (defaults.email !== defaultEmail) setEmail(defaultEmail);
    if (defaults.workspace !== defaultWorkspace) setWorkspace(defaultWorkspace);
    setDefaults({ email: defaultEmail, workspace: defaultWorkspace });
  }

  const openDialog = (next: boolean) => {
    if (busy) return;
    setOpen(next);
    if (next) {
      setError(null);
      setDone(null);
    }
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    // The dialog lives in a portal: keep its submit from reaching a form around the trigger.
    event.stopPropagation();
    if (busy || email.trim() === "" || workspace.trim() === "") return;
    setBusy(true);
    setError(null);
    setDone(null);
    try {
      setDone((await requestWorkspaceAccess(email, workspace)) ?? SENT);
    } catch (failure) {
      setError(errorMessage(failure, "Failed to request workspace access"));
    } finally {
      setBusy(false);
    }
  };

  return (
    <>
      <Button variant={triggerStyle === "link" ? "link" : "outline"} size="sm" onClick={() => openDialog(true)}>
        {triggerLabel}
      </Button>
      <Dialog
        open={open}
        onOpenChange={openDialog}
        locked={busy}
        title="Request workspace access"
        description="Enter the workspace name, URL, or slug and the email you want invited with. If that workspace exists, its admins will be notified."
      >
        <form onSubmit={submit} className="flex flex-col gap-4">
          <Field label="Email address">
            {({ id }) => (
              <Input
                id={id}
                type="email"
                autoComplete="email"
                placeholder="you@company.com"
                value={email}
                disabled={busy}
                onChange={(event) => setEmail(event.target.value)}
              />
            )}
          </Field>
          <Field label="Workspace">
            {({ id }) => (
              <Input
                id={id}
                placeholder="Acme Inc, acme-inc or https://orbisk.app/acme-inc"
                value={workspace}
                disabled={busy}
                onChange={(event) => setWorkspace(event.target.value)}
              />
            )}
          </Field>
          {error && <Alert tone="destructive">{error}</Alert>}
          {done && <Alert tone="success">{done}</Alert>}
          <div className="flex flex-wrap justify-end gap-2">
            <Button variant="ghost" disabled={busy} onClick={() => setOpen(false)}>
              Close
            </Button>
            <Button type="submit" disabled={busy || email.trim() === "" || workspace.trim() === ""}>
              {busy ? "Sending..." : "Request access"}
            </Button>
          </div>
        </form>
      </Dialog>
    </>
  );
}
