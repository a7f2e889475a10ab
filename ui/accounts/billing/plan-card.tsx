/** The two plan cards: the full card of the select-plan screen and the compact card of the plan picker. */
import { Check } from "lucide-react";
import { Badge } from "../../components/badge";
import { Button } from "../../components/button";
import { cn } from "../../components/cn";
import { discountPercent, formatMoney, type BillingPlan } from "./billing-plans";

function priceText(plan: BillingPlan): string {
  return plan.isFree ? "Free" : formatMoney(plan.price, plan.currency);
}

function buttonText(plan: BillingPlan, processing: boolean, selected: boolean): string {
  if (processing) return "Processing...";
  if (selected) return "Selected";
  return plan.isFree ? "Get Started Free" : "Get Started";
}

export interface SelectPlanCardProps {
  plan: BillingPlan;
  selected: boolean;
  /** This plan's checkout is running. */
  processing: boolean;
  onSelect: () => void;
}

export function SelectPlanCard({ plan, selected, processing, onSelect }: SelectPlanCardProps) {
  const discount = discountPercent(plan);
  return (
    <article
      data-testid={`plan-card-${plan.id}`}
      className={cn(
        "relative flex flex-col gap-5 rounded-panel border bg-surface-raised p-6 shadow-panel",
        plan.isPopular ? "border-accent ring-1 ring-accent" : "border-border",
      )}
    >
      {plan.isPopular && (
        <span className="absolute -top-3 left-1/2 -translate-x-1/2 rounded-full bg-accent px-3 py-0.5 text-xs font-semibold text-accent-foreground">
          Most Popular
        </span>
      )}
      <header className="flex flex-col gap-1.5">
        <div className="flex items-center gap-2">
          <h2 className="text-lg font-semibold tracking-tight">{plan.name}</h2>
          {discount !== null && <Badge tone="success">{`${discount}% OFF`}</Badge>}
        </div>
        <p className="text-sm text-muted-foreground">{plan.description}</p>
      </header>
      <div className="flex flex-wrap items-baseline gap-x-1.5" data-testid="plan-price">
        <span className="text-3xl font-semibold tracking-tight">{priceText(plan)}</span>
        {!plan.isFree && <span className="text-sm text-muted-foreground">/month</span>}
        {!plan.isFree && discount !== null && plan.originalPrice !== undefined && (
          <span className="text-sm text-muted-foreground" data-testid="plan-original-price">
            <s>{formatMoney(plan.originalPrice, plan.currency)}</s>/month
          </span>
        )}
      </div>
      <dl className="flex flex-col gap-2 border-y border-border py-4 text-sm">
        <div className="flex justify-between gap-3">
          <dt className="text-muted-foreground">Team members</dt>
          <dd className="font-medium">{`Up to ${plan.memberLimit}`}</dd>
        </div>
        <div className="flex justify-between gap-3">
          <dt className="text-muted-foreground">Storage</dt>
          <dd className="font-medium">{plan.storageLimit}</dd>
        </div>
        <div className="flex justify-between gap-3">
          <dt className="text-muted-foreground">Message history</dt>
          <dd className="font-medium">{plan.historyLimit}</dd>
        </div>
      </dl>
      <ul className="flex flex-1 flex-col gap-2 text-sm">
        {plan.features.map((feature) => (
          <li key={feature} className="flex items-start gap-2">
            <Check className="mt-0.5 size-4 shrink-0 text-success" aria-hidden />
            <span>{feature}</span>
          </li>
        ))}
      </ul>
      <Button
        variant={plan.isPopular ? "primary" : "outline"}
        size="lg"
        className="w-full"
        disabled={processing}
        onClick={onSelect}
      >
        {buttonText(plan, processing, selected)}
      </Button>
    </article>
  );
}

export interface CompactPlanCardProps {
  plan: BillingPlan;
  selected: boolean;
  /** This plan is busy (its checkout or the free-plan action runs). */
  busy: boolean;
  onSelect: () => void;
}

export function CompactPlanCard({ plan, selected, busy, onSelect }: CompactPlanCardProps) {
  return (
    <button
      type="button"
      disabled={busy}
      aria-pressed={selected}
      onClick={onSelect}
      data-testid={`plan-option-${plan.id}`}
      className={cn(
        "flex w-full flex-col gap-1.5 rounded-panel border p-4 text-left transition-colors hover:bg-muted/60 disabled:opacity-60",
        selected ? "border-accent ring-1 ring-accent" : "border-border",
      )}
    >
      <span className="flex items-center justify-between gap-2">
        <span className="flex items-center gap-2 font-semibold">
          {plan.name}
          {selected && <Check className="size-4 text-accent" aria-label="Selected" />}
          {plan.isPopular && <Badge tone="accent">Popular</Badge>}
        </span>
        <span className="text-sm font-semibold">
          {priceText(plan)}
          {!plan.isFree && <span className="font-normal text-muted-foreground">/month</span>}
        </span>
      </span>
      <span className="text-sm text-muted-foreground">{plan.description}</span>
      <span className="text-xs text-muted-foreground">
        {`${plan.memberLimit} members • ${plan.storageLimit} storage • ${plan.historyLimit} history`}
      </span>
    </button>
  );
}
