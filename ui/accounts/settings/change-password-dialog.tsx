import { useRef, useState } from "react";
import { CheckCircle2 } from "lucide-react";
import { Alert } from "../../components/alert";
import { Button } from "../../components/button";
import { Dialog } from "../../components/dialog";
import { Field, PasswordInput, ValidMark } from "../../components/input";
import { OrbiskApiError } from "../../service/errors";
import { errorMessage } from "../../shared/error-message";
import { changePassword } from "./settings-api";
import { passwordFailureLines, passwordFormState } from "./settings-rules";

export interface ChangePasswordDialogProps {
  open: boolean;
  onClose: () => void;
  token: string | null;
}

/** Changes the account's password with the current one; every other signed-in window is signed out by the service. */
export function ChangePasswordDialog({ open, onClose, token }: ChangePasswordDialogProps) {
  return open ? <ChangePasswordForm onClose={onClose} token={token} /> : null;
}

function ChangePasswordForm({ onClose, token }: Omit<ChangePasswordDialogProps, "open">) {
  const [current, setCurrent] = useState("");
  const [next, setNext] = useState("");
  const [confirmation, setConfirmation] = useState("");
  const [busy, setBusy] = useState(false);
  const busyRef = useRef(false);
  const [errors, setErrors] = useState<string[]>([]);
  const [done, setDone] = useState(false);
  const form = passwordFormState(current, next, confirmation, busy);

  const submit = async () => {
    if (busyRef.current) return;
    if (next !== confirmation) {
      setErrors(["New passwords do not match"]);
      return;
    }
    if (!form.canSubmit) return;
    busyRef.current = true;
    setBusy(true);
    setErrors([]);
    try {
      await changePassword(token, current, next);
      setDone(true);
    } catch (caught) {
      const message = errorMessage(caught, "Failed to change password");
      setErrors(caught instanceof OrbiskApiError ? passwordFailureLines(caught.payload, message) : [message]);
    } finally {
      busyRef.current = false;
      setBusy(false);
    }
  };

  if (done) {
    return (
      <Dialog
        open
        onOpenChange={(open) => (open ? undefined : onClose())}
        title="Password Changed"
        footer={<Button onClick={onClose}>Done</Button>}
      >
        <div className="flex items-start gap-3 text-sm text-muted-foreground">
          <CheckCircle2 className="mt-0.5 size-5 shrink-0 text-success" aria-hidden />
          <p>Your password has been successfully updated. A confirmation email has been sent.</p>
        </div>
      </Dialog>
    );
  }

  return (
    <Dialog
      open
      onOpenChange={(open) => (open || busy ? undefined : onClose())}
      locked={busy}
      title="Change Password"
      description="Update your account password"
      footer={
        <>
          <Button variant="outline" disabled={busy} onClick={onClose}>
            Cancel
          </Button>
          <Button type="submit" form="change-password-form" disabled={!form.canSubmit}>
            {busy ? "Updating..." : "Change Password"}
          </Button>
        </>
      }
    >
      <form
        id="change-password-form"
        className="flex flex-col gap-4"
        onSubmit={(event) => {
          event.preventDefault();
          void submit();
        }}
      >
        <Field label="Current Password">
          {({ id }) => (
            <PasswordInput
              id={id}
              autoComplete="current-password"
              placeholder="Enter your current password"
              required
              value={current}
              disabled={busy}
              onChange={(event) => setCurrent(event.target.value)}
            />
          )}
        </Field>
        <Field label="New Password" mark={form.newValid ? <ValidMark /> : null}>
          {({ id }) => (
            <PasswordInput
              id={id}
              autoComplete="new-password"
              placeholder="At least 6 characters"
              required
              value={next}
              disabled={busy}
              onChange={(event) => setNext(event.target.value)}
            />
          )}
        </Field>
        <Field label="Confirm New Password" mark={form.matches ? <ValidMark>Match</ValidMark> : null}>
          {({ id }) => (
            <PasswordInput
              id={id}
              autoComplete="new-password"
              placeholder="Confirm your new password"
              required
              value={confirmation}
              disabled={busy}
              onChange={(event) => setConfirmation(event.target.value)}
            />
          )}
        </Field>
        {/* Enter in a field submits even while the button waits for equal passwords, so the mismatch is named. */}
        <button type="submit" hidden aria-hidden tabIndex={-1} />
        {errors.length > 0 && (
          <Alert tone="destructive">
            {errors.length === 1 ? (
              errors[0]
            ) : (
              <ul className="list-disc pl-4">
                {errors.map((line) => (
                  <li key={line}>{line}</li>
                ))}
              </ul>
            )}
          </Alert>
        )}
      </form>
    </Dialog>
  );
}
