import { useEffect, useState } from "react";
import { answerOutcome, INVITATION_CHECK_FAILED, requestInvitationCheck, type InvitationOutcome } from "./invitation";

export interface InvitationCheckState extends InvitationOutcome {
  validating: boolean;
}

const IDLE: InvitationCheckState = { validating: false, info: null, error: null, replacement: null };

/**
 * Checks `inviteToken` whenever it is present or changes. A check still running
 * when the token changes or the screen closes is abandoned and its result ignored.
 */
export function useInvitationCheck(inviteToken: string | undefined): InvitationCheckState {
  const [result, setResult] = useState<{ token: string; outcome: InvitationOutcome } | null>(null);

  useEffect(() => {
    if (!inviteToken) return;
    const controller = new AbortController();
    requestInvitationCheck(inviteToken, controller.signal).then(
      (answer) => {
        if (!controller.signal.aborted) setResult({ token: inviteToken, outcome: answerOutcome(answer) });
      },
      () => {
        if (!controller.signal.aborted) {
          setResult({ token: inviteToken, outcome: { info: null, error: INVITATION_CHECK_FAILED, replacement: null } });
        }
      },
    );
    return () => controller.abort();
  }, [inviteToken]);

  if (!inviteToken) return IDLE;
  // A result for another token is the previous check's: the new one is still running.
  if (!result || result.token !== inviteToken) return { ...IDLE, validating: true };
  return { validating: false, ...result.outcome };
}
