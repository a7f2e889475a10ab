import { useEffect, useState } from "react";
import { Check } from "lucide-react";
import { OrbiskMark } from "../components/brand";
import { cn } from "../components/cn";
import { Spinner } from "../components/spinner";
import { LOADING_STEP_MS, LOADING_STEPS, nextStep, progressFraction, stepState } from "./loading-steps";

/** Shown at once while the guards of the app root and plan selection decide where to go. */
export function LoadingScreen() {
  const [active, setActive] = useState(0);
  const last = LOADING_STEPS.length - 1;

  useEffect(() => {
    if (active >= last) return;
    const timer = setTimeout(() => setActive(nextStep), LOADING_STEP_MS);
    return () => clearTimeout(timer);
  }, [active, last]);

  return (
    <div className="flex h-full w-full items-center justify-center bg-background p-6" data-testid="loading-screen">
      <div className="w-full max-w-md animate-rise-in rounded-panel border border-border bg-surface-raised p-8 shadow-panel">
        <div className="flex items-center gap-3">
          <OrbiskMark className="size-10" title="" />
          <div className="flex flex-col">
            <h1 className="text-lg font-semibold tracking-tight">Getting Orbisk ready</h1>
            <p className="text-sm text-muted-foreground">Syncing the essentials so you land in the right workspace.</p>
          </div>
        </div>
        <div className="mt-6 flex items-center gap-3">
          <div
            className="h-1.5 flex-1 overflow-hidden rounded-full bg-muted"
            role="progressbar"
            aria-valuemin={0}
            aria-valuemax={LOADING_STEPS.length}
            aria-valuenow={active + 1}
          >
            <div
              className="h-full rounded-full bg-accent transition-[width] duration-500 ease-out"
              style={{ width: `${progressFraction(active) * 100}%` }}
            />
          </div>
          <span className="font-mono text-xs tabular-nums text-muted-foreground">
            {active + 1}/{LOADING_STEPS.length}
          </span>
        </div>
        <ol className="mt-6 flex flex-col gap-4">
          {LOADING_STEPS.map((step, index) => {
            const state = stepState(index, active);
            return (
              <li key={step.title} className="flex items-start gap-3" aria-current={state === "active" ? "step" : undefined}>
                <span
                  className={cn(
                    "flex size-6 shrink-0 items-center justify-center rounded-full border text-xs font-semibold",
                    state === "done" && "border-success bg-success text-white",
                    state === "active" && "border-accent text-accent",
                    state === "waiting" && "border-border text-muted-foreground",
                  )}
                >
                  {state === "done" ? (
                    <Check className="size-3.5" aria-hidden />
                  ) : state === "active" ? (
                    <Spinner className="size-3.5" />
                  ) : (
                    index + 1
                  )}
                </span>
                <span className="flex flex-col gap-0.5">
                  <span className={cn("text-sm font-medium", state === "waiting" ? "text-muted-foreground" : "text-foreground")}>
                    {step.title}
                  </span>
                  <span className="text-xs text-muted-foreground">{step.detail}</span>
                </span>
              </li>
            );
          })}
        </ol>
      </div>
    </div>
  );
}
