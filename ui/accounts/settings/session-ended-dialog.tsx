import { Button } from "../../components/button";
import { Dialog } from "../../components/dialog";
import { SESSION_EXPIRED_TEXT } from "../../service/errors";

/**
 * Shown when the service ended this window's session (the password was
 * changed in another window, a sign-out elsewhere, an expired token): the
 * only way on is signing in again.
 */
export function SessionEndedDialog({ open, onSignIn }: { open: boolean; onSignIn: () => void }) {
  return (
    <Dialog
      open={open}
      onOpenChange={() => undefined}
      locked
      title="Session expired"
      description={SESSION_EXPIRED_TEXT}
      footer={<Button onClick={onSignIn}>Sign in again</Button>}
    />
  );
}
