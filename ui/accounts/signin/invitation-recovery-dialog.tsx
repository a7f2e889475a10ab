import { useState, type FormEvent } from "react";
import { Alert } from "../../components/alert";
import { Button } from "../../components/button";
import { Field, Input } from "../../components/input";
import { errorMessage } from "../../shared/error-message";
import { normaliseEmail, recoverInvitations } from "./auth-api";
import { deferredDialog } from "./deferred-dialog";

export interface InvitationRecoveryDialogProps {
  triggerLabel: string;
  defaultEmail?: string;
  triggerStyle?: "link" | "outline";
  /** Goes to sign-in with this address (trimmed and lower-cased) and no invitation. */
  onSignInWithEmail: (email: string) => void;
}

const Dialog = deferredDialog(() => import("../../components/dialog").then((module) => module.Dialog));

const SUCCESS_TEXT = "If any active invitations exist for that email, they will be re-sent shortly.";

/** Asks the service to re-send the pending invitations of an address. */
export function InvitationRecoveryDialog({
  triggerLabel,
  defaultEmail = "",
  triggerStyle = "link",
  onSignInWithEmail,
}: InvitationRecoveryDialogProps) {
  const [open, setOpen] = useState(false);
  const [email, setEmail] = useState(defaultEmail);
  const [sending, setSending] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [done, setDone] = useState<string | null>(null);

  // The field follows the default address whenever that changes.
  const [followedDefault, setFollowedDefault] = useState(defaultEmail);
  if (followedDefault !== defaultEmail) {
    setFollowedDefault(defaultEmail);
    setEmail(defaultEmail);
  }

  const openDialog = (next: boolean) => {
    if (sending) return;
    setOpen(next);
    if (next) {
      setError(null);
      setDone(null);
    }
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    // The dialog is portalled, but React still bubbles its submit to the form
    // it was opened from (the sign-in form): only the recovery request may go out.
    event.stopPropagation();
    if (sending || email.trim() === "") return;
    setSending(true);
    setError(null);
    try {
      setDone((await recoverInvitations(email)) ?? SUCCESS_TEXT);
    } catch (failure) {
      setError(errorMessage(failure));
    } finally {
      setSending(false);
    }
  };

  return (
    <>
      <Button variant={triggerStyle === "outline" ? "outline" : "link"} size="sm" onClick={() => openDialog(true)}>
        {triggerLabel}
      </Button>
      <Dialog
        open={open}
        onOpenChange={openDialog}
        locked={sending}
        title="Re-send workspace invitations"
        description="Enter the email you were invited with. If any active invitations exist, they will be re-sent."
      >
        <form id="invitation-recovery" onSubmit={submit} className="flex flex-col gap-4">
          <Field label="Email address">
            {({ id }) => (
              <Input
                id={id}
                type="email"
                autoComplete="email"
                placeholder="you@company.com"
                value={email}
                onChange={(event) => setEmail(event.target.value)}
                disabled={sending}
              />
            )}
          </Field>
          {error && <Alert tone="destructive">{error}</Alert>}
          {done && (
            <Alert tone="success" title={done}>
              If nothing arrives in a few minutes, double-check the email address, then sign in with this email if you
              already have an account or ask a workspace admin to invite you again.
            </Alert>
          )}
          <div className="flex flex-wrap justify-end gap-2">
            {done && (
              <Button
                variant="outline"
                onClick={() => {
                  setOpen(false);
                  onSignInWithEmail(normaliseEmail(email));
                }}
              >
                Sign in with this email
              </Button>
            )}
            <Button variant="ghost" disabled={sending} onClick={() => setOpen(false)}>
              Close
            </Button>
            <Button type="submit" disabled={sending || email.trim() === ""}>
              {sending ? "Sending..." : "Re-send invitations"}
            </Button>
          </div>
        </form>
      </Dialog>
    </>
  );
}
