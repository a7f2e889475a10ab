/**
 * Payment verification ("/payment-verification"): where the payment page
 * returns to. Polls the subscription state while shown; inside the desktop
 * host the payment runs in the system browser, so the window regaining focus
 * after the polling gave up starts a fresh round.
 */
import { useEffect, useMemo, useState } from "react";
import { CircleCheck, CircleX, Hourglass } from "lucide-react";
import { Button } from "../../components/button";
import { StatePage } from "../../components/states";
import { Spinner } from "../../components/spinner";
import type { AppNavigate } from "../../app/navigation";
import { CHECKOUT_SESSION_KEYS } from "../../app/session";
import { fetchBillingStatus } from "./billing-api";
import {
  createPaymentVerification,
  MAX_VERIFICATION_ATTEMPTS,
  type VerificationSnapshot,
} from "./payment-verification";

const FAILURE_REASONS = [
  "Insufficient funds in the account",
  "Card was declined by the bank",
  "Card has expired",
  "Incorrect card details",
  "Transaction limit exceeded",
];

function checkoutSessionId(): string | null {
  try {
    return sessionStorage.getItem(CHECKOUT_SESSION_KEYS[0]) || null;
  } catch {
    return null;
  }
}

export function PaymentVerificationScreen({ navigate }: { navigate: AppNavigate }) {
  const [snapshot, setSnapshot] = useState<VerificationSnapshot>({ state: "verifying", attempts: 0, checking: false });
  const verification = useMemo(
    () => createPaymentVerification({ fetchStatus: () => fetchBillingStatus(checkoutSessionId()), onChange: setSnapshot }),
    [],
  );

  useEffect(() => {
    verification.start();
    const onFocus = () => {
      if (verification.snapshot().state === "timeout") verification.start();
    };
    window.addEventListener("focus", onFocus);
    return () => {
      window.removeEventListener("focus", onFocus);
      verification.stop();
    };
  }, [verification]);

  const toPlans = () => navigate({ to: "/select-plan", search: {} });

  switch (snapshot.state) {
    case "verifying":
      return (
        <StatePage
          icon={<Spinner className="size-5" />}
          title="Verifying your payment..."
          description={
            <>
              Please wait while we confirm your payment. This may take up to a minute.
              <span className="mt-2 block tabular-nums">{`Attempt ${snapshot.attempts + 1} of ${MAX_VERIFICATION_ATTEMPTS}`}</span>
            </>
          }
          className="h-full"
        />
      );
    case "success":
      return (
        <StatePage
          icon={<CircleCheck className="size-5 text-success" aria-hidden />}
          title="Payment Successful!"
          description="Your subscription has been activated. You now have access to all the features of your plan."
          actions={<Button onClick={() => navigate({ to: "/", search: {}, replace: true })}>Continue to App</Button>}
          className="h-full"
        />
      );
    case "failed":
    case "cancelled":
      return (
        <div role="alert" className="flex h-full flex-col items-center justify-center gap-4 p-10 text-center animate-rise-in">
          <div className="flex size-12 items-center justify-center rounded-2xl border border-destructive/20 bg-destructive-soft text-destructive">
            <CircleX className="size-5" aria-hidden />
          </div>
          <div className="flex max-w-sm flex-col gap-1.5 text-sm text-muted-foreground">
            <h2 className="text-lg font-semibold tracking-tight text-foreground">Payment Failed</h2>
            <p className="leading-relaxed">We couldn't process your payment. Please try again or use a different payment method.</p>
            {snapshot.state === "cancelled" && <p className="font-medium text-foreground">Payment was cancelled.</p>}
          </div>
          <div className="w-full max-w-sm rounded-panel border border-border bg-surface p-4 text-left text-sm">
            <p className="font-medium">Common reasons for payment failure:</p>
            <ul className="mt-1.5 list-disc pl-5 text-muted-foreground">
              {FAILURE_REASONS.map((reason) => (
                <li key={reason}>{reason}</li>
              ))}
            </ul>
          </div>
          <div className="mt-1 flex flex-wrap items-center justify-center gap-2">
            <Button onClick={toPlans}>Try Again</Button>
            <Button variant="outline" onClick={toPlans}>
              Choose Different Plan
            </Button>
          </div>
        </div>
      );
    case "timeout":
      return (
        <StatePage
          icon={<Hourglass className="size-5" aria-hidden />}
          title="Still waiting on payment confirmation"
          description={
            <>
              Your payment may still be processing. Check again now, or return to plan selection if you need to try a different payment method.
              <span className="mt-2 block">
                If you completed checkout successfully, billing confirmation can take a little longer than expected.
              </span>
            </>
          }
          actions={
            <>
              <Button disabled={snapshot.checking} onClick={() => verification.start()}>
                {snapshot.checking ? "Checking Again..." : "Check Again"}
              </Button>
              <Button variant="outline" disabled={snapshot.checking} onClick={toPlans}>
                Choose Different Plan
              </Button>
            </>
          }
          className="h-full"
        />
      );
  }
}
