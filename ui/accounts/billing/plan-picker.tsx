/** The plan picker of the create-workspace dialog: compact cards, a free-plan and a paid-plan action. */
import { useState } from "react";
import { Alert } from "../../components/alert";
import { Button } from "../../components/button";
import { LoadingState } from "../../components/states";
import type { BillingPlan } from "./billing-plans";
import { CompactPlanCard } from "./plan-card";
import { useBillingStore } from "./use-billing-store";

export interface PlanPickerProps {
  onFreePlan: () => void;
  onPaidPlan: (planId: string) => void;
  onBack: () => void;
  busy: boolean;
  error?: string | null;
}

export function PlanPicker({ onFreePlan, onPaidPlan, onBack, busy, error }: PlanPickerProps) {
  const plans = useBillingStore((state) => state.plans);
  const isLoadingPlans = useBillingStore((state) => state.isLoadingPlans);
  const plansError = useBillingStore((state) => state.plansError);
  const checkoutError = useBillingStore((state) => state.checkoutError);
  const isCheckingOut = useBillingStore((state) => state.isCheckingOut);
  const [selectedId, setSelectedId] = useState<string | null>(null);

  if (isLoadingPlans) return <LoadingState label="Loading plans..." />;

  const shownError = error || checkoutError || plansError;
  const choose = (plan: BillingPlan) => {
    if (busy || isCheckingOut) return;
    setSelectedId(plan.id);
    if (plan.isFree) onFreePlan();
    else onPaidPlan(plan.id);
  };

  return (
    <div className="flex flex-col gap-4">
      <div className="flex flex-col gap-1">
        <h2 className="text-lg font-semibold tracking-tight">Choose your plan</h2>
        <p className="text-sm text-muted-foreground">Select a plan that fits your team's needs. You can upgrade anytime.</p>
      </div>
      {shownError && <Alert tone="destructive">{shownError}</Alert>}
      <div className="flex flex-col gap-2.5">
        {plans.map((plan) => (
          <CompactPlanCard
            key={plan.id}
            plan={plan}
            selected={selectedId === plan.id}
            busy={selectedId === plan.id && (busy || isCheckingOut)}
            onSelect={() => choose(plan)}
          />
        ))}
      </div>
      <p className="text-center text-xs text-muted-foreground">Secure payment powered by Dodo Payments. Cancel anytime.</p>
      <div className="flex justify-start">
        <Button variant="ghost" disabled={busy} onClick={onBack}>
          Back
        </Button>
      </div>
    </div>
  );
}
