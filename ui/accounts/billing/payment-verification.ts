/**
 * Payment verification after checkout: polls the subscription state until it
 * settles, at most 30 checks 2000 ms apart, the first at once.
 */

export type SubscriptionOutcome = "success" | "failed" | "cancelled" | "pending";

export type VerificationState = "verifying" | "success" | "failed" | "cancelled" | "timeout";

export const MAX_VERIFICATION_ATTEMPTS = 30;
export const VERIFICATION_INTERVAL_MS = 2_000;

/** What a `subscriptionStatus` of the service means for the payment just made. */
export function subscriptionOutcome(status: unknown): SubscriptionOutcome {
  switch (status) {
    case "active":
    case "trialing":
      return "success";
    case "payment_failed":
    case "subscription_failed":
      return "failed";
    case "payment_cancelled":
      return "cancelled";
    default:
      return "pending";
  }
}

export interface VerificationSnapshot {
  state: VerificationState;
  /** Checks that came back pending or failed in this round. */
  attempts: number;
  /** A status request is running. */
  checking: boolean;
}

export interface VerificationDeps {
  /** GET of the billing status: the service's `subscriptionStatus`. */
  fetchStatus: () => Promise<unknown>;
  onChange: (snapshot: VerificationSnapshot) => void;
  logError?: (message: string, error: unknown) => void;
  setTimer?: (run: () => void, ms: number) => unknown;
  clearTimer?: (timer: unknown) => void;
}

export interface PaymentVerification {
  /** Starts a fresh round of checks (on opening and on "Check Again"). */
  start(): void;
  /** Stops polling; answers that arrive later are dropped. */
  stop(): void;
  snapshot(): VerificationSnapshot;
}

export function createPaymentVerification(deps: VerificationDeps): PaymentVerification {
  const setTimer = deps.setTimer ?? ((run, ms) => setTimeout(run, ms));
  const clearTimer = deps.clearTimer ?? ((timer) => clearTimeout(timer as ReturnType<typeof setTimeout>));
  const logError = deps.logError ?? ((message, error) => console.error(message, error));
  let current: VerificationSnapshot = { state: "verifying", attempts: 0, checking: false };
  let round = 0;
  let timer: unknown = null;

  const publish = (next: VerificationSnapshot) => {
    current = next;
    deps.onChange(current);
  };

  const cancelTimer = () => {
    if (timer !== null) clearTimer(timer);
    timer = null;
  };

  async function check(myRound: number): Promise<void> {
    timer = null;
    publish({ ...current, checking: true });
    let outcome: SubscriptionOutcome = "pending";
    try {
      outcome = subscriptionOutcome(await deps.fetchStatus());
    } catch (error) {
      if (myRound !== round) return;
      logError("Error checking billing status:", error);
    }
    if (myRound !== round) return;
    if (outcome !== "pending") {
      publish({ state: outcome, attempts: current.attempts, checking: false });
      return;
    }
    const attempts = current.attempts + 1;
    if (attempts >= MAX_VERIFICATION_ATTEMPTS) {
      publish({ state: "timeout", attempts, checking: false });
      return;
    }
    publish({ state: "verifying", attempts, checking: false });
    timer = setTimer(() => void check(myRound), VERIFICATION_INTERVAL_MS);
  }

  return {
    start() {
      cancelTimer();
      round += 1;
      publish({ state: "verifying", attempts: 0, checking: false });
      void check(round);
    },
    stop() {
      cancelTimer();
      round += 1;
    },
    snapshot: () => current,
  };
}
