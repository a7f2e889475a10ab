/** The loading screen's steps and how its progress reads at a given step. */

export const LOADING_STEP_MS = 1_100;

export const LOADING_STEPS = [
  { title: "Checking workspace access", detail: "Verifying your membership and workspace state." },
  { title: "Setting up your account", detail: "Loading your profile, organizations, and session details." },
  { title: "Finalising things", detail: "Connecting live updates and routing you into the app." },
] as const;

export type StepState = "done" | "active" | "waiting";

export function stepState(index: number, active: number): StepState {
  return index < active ? "done" : index === active ? "active" : "waiting";
}

/** The bar's width as a fraction: (active step + 1) / number of steps. */
export function progressFraction(active: number): number {
  return (active + 1) / LOADING_STEPS.length;
}

/** The next active step: one further, stopping at the last. */
export function nextStep(active: number): number {
  return Math.min(active + 1, LOADING_STEPS.length - 1);
}
