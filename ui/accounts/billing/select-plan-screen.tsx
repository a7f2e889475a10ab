/**
 * The plan gate ("/select-plan"): asks the service afresh whether this
 * workspace still needs a plan, then shows the plan list, the note for members
 * who cannot choose one, or the notice that billing cannot be confirmed.
 */
import { useEffect, useState, type ReactNode } from "react";
import { CreditCard, Clock } from "lucide-react";
import { Alert } from "../../components/alert";
import { OrbiskWordmark } from "../../components/brand";
import { Button } from "../../components/button";
import { LoadingState, StatePage } from "../../components/states";
import { Spinner } from "../../components/spinner";
import { checkBillingAccess, type BillingAccess } from "../access/billing-access";
import { billingStore } from "./billing-store";
import { SelectPlanCard } from "./plan-card";
import { useBillingStore } from "./use-billing-store";

const reloadWindow = () => window.location.reload();

function Frame({ children }: { children: ReactNode }) {
  return (
    <div className="flex h-full flex-col bg-surface">
      <header className="flex h-16 shrink-0 items-center border-b border-border bg-background px-6">
        <OrbiskWordmark />
      </header>
      <main className="flex flex-1 flex-col overflow-y-auto">{children}</main>
    </div>
  );
}

function PlanList() {
  const plans = useBillingStore((state) => state.plans);
  const isLoadingPlans = useBillingStore((state) => state.isLoadingPlans);
  const plansError = useBillingStore((state) => state.plansError);
  const isCheckingOut = useBillingStore((state) => state.isCheckingOut);
  const checkoutError = useBillingStore((state) => state.checkoutError);
  const [selectedId, setSelectedId] = useState<string | null>(null);

  if (isLoadingPlans) return <LoadingState label={<span className="sr-only">Loading plans</span>} />;
  if (plansError) {
    return (
      <StatePage
        tone="error"
        title={plansError}
        actions={<Button onClick={reloadWindow}>Try Again</Button>}
      />
    );
  }

  const choose = (planId: string) => {
    if (isCheckingOut) return;
    setSelectedId(planId);
    void billingStore().getState().startCheckout(planId);
  };

  return (
    <div className="mx-auto flex w-full max-w-5xl flex-col gap-8 px-6 py-12 animate-rise-in">
      <div className="flex flex-col items-center gap-2 text-center">
        <h1 className="text-3xl font-semibold tracking-tight">Choose your plan</h1>
        <p className="max-w-xl text-sm text-muted-foreground">
          Start free and scale as your team grows. All plans include core features. You can upgrade or downgrade anytime.
        </p>
      </div>
      {checkoutError && <Alert tone="destructive">{checkoutError}</Alert>}
      <div className="grid gap-6 pt-3 md:grid-cols-3">
        {plans.map((plan) => (
          <SelectPlanCard
            key={plan.id}
            plan={plan}
            selected={selectedId === plan.id}
            processing={isCheckingOut && selectedId === plan.id}
            onSelect={() => choose(plan.id)}
          />
        ))}
      </div>
      <div className="flex flex-col items-center gap-1 text-center text-xs text-muted-foreground">
        <p>Secure payment powered by Dodo Payments. Cancel anytime.</p>
        <p>All prices in USD. Billed monthly.</p>
      </div>
    </div>
  );
}

export function SelectPlanScreen() {
  const [access, setAccess] = useState<BillingAccess | null>(null);

  useEffect(() => {
    let live = true;
    void checkBillingAccess({ forceRefresh: true }).then((result) => {
      if (live) setAccess(result);
    });
    return () => {
      live = false;
    };
  }, []);

  if (!access) {
    return (
      <Frame>
        <StatePage
          icon={<Spinner className="size-5" />}
          title="Preparing workspace billing"
          description="Checking whether this workspace still needs a plan before it can be used."
        />
      </Frame>
    );
  }
  if (access.requiresPlanSelection && !access.allowed) {
    return (
      <Frame>
        <StatePage
          icon={<Clock className="size-5" aria-hidden />}
          title="Workspace setup is still incomplete"
          description={
            <>
              An organization owner or admin needs to choose a plan before this workspace can be opened.
              <span className="mt-2 block">
                Once they finish setup, reload this page and you will be let into the workspace automatically.
              </span>
            </>
          }
          actions={<Button onClick={reloadWindow}>Refresh</Button>}
        />
      </Frame>
    );
  }
  if (access.unavailable) {
    return (
      <Frame>
        <StatePage
          icon={<CreditCard className="size-5" aria-hidden />}
          title="Billing status is temporarily unavailable"
          description="Orbisk could not confirm this workspace's billing state right now. This usually clears up if you retry in a few seconds."
          actions={<Button onClick={reloadWindow}>Try Again</Button>}
        />
      </Frame>
    );
  }
  return (
    <Frame>
      <PlanList />
    </Frame>
  );
}
