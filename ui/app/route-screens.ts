/**
 * The screens that load after the sign-in page has painted, each in its own
 * chunk: the workspace (everything behind "/"), and the account screens a
 * user reaches from sign-in. Sign-in itself stays in the first chunk.
 */
import { lazyView } from "./lazy-view";

export const WorkspaceRoot = lazyView(() => import("./app-root").then((module) => module.AppRoot));

export const SignupScreen = lazyView(() => import("../accounts/signup/signup-screen").then((module) => module.SignupScreen));
export const PasswordRecoveryScreen = lazyView(() =>
  import("../accounts/signin/password-recovery-screen").then((module) => module.PasswordRecoveryScreen),
);
export const SelectWorkspaceScreen = lazyView(() =>
  import("../accounts/workspaces/select-workspace-screen").then((module) => module.SelectWorkspaceScreen),
);
export const NoOrganizationPage = lazyView(() =>
  import("../accounts/onboarding/no-organization-page").then((module) => module.NoOrganizationPage),
);
export const SelectPlanScreen = lazyView(() => import("../accounts/billing/select-plan-screen").then((module) => module.SelectPlanScreen));
export const PaymentVerificationScreen = lazyView(() =>
  import("../accounts/billing/payment-verification-screen").then((module) => module.PaymentVerificationScreen),
);

/** Every screen above, in the order they are worth fetching once the first screen is up. */
export const laterScreens = [
  WorkspaceRoot,
  SelectWorkspaceScreen,
  SelectPlanScreen,
  SignupScreen,
  PasswordRecoveryScreen,
  NoOrganizationPage,
  PaymentVerificationScreen,
];
