/**
 * The route table. Each route checks its guard before its screen shows; a
 * guard's destination becomes a redirect that replaces the history entry.
 */
import { useCallback, type ReactNode } from "react";
import {
  createRootRoute,
  createRoute,
  createRouter,
  redirect,
  useNavigate,
  type AnyRoute,
  type RouteComponent,
} from "@tanstack/react-router";
import { SignInScreen } from "../accounts/signin/sign-in-screen";
import {
  guardForgotPassword,
  guardLogin,
  guardPaymentVerification,
  guardRoot,
  guardSelectPlan,
  guardSignup,
  guardWorkspacelessRoute,
  type Destination,
  type GuardContext,
} from "./guards";
import { LazyBoundary } from "./lazy-view";
import { LoadingScreen } from "./loading-screen";
import type { AppNavigate } from "./navigation";
import { RootLayout } from "./root-layout";
import { RouteError } from "./route-error";
import {
  NoOrganizationPage,
  PasswordRecoveryScreen,
  PaymentVerificationScreen,
  SelectPlanScreen,
  SelectWorkspaceScreen,
  SignupScreen,
  WorkspaceRoot,
} from "./route-screens";
import { LOGIN_SEARCH_KEYS, NO_ORG_SEARCH_KEYS, pickSearch, ROOT_SEARCH_KEYS, SIGNUP_SEARCH_KEYS, compactSearch } from "./search";

/** Screens that replace a route's own screen (tests mount stand-ins here). */
export interface ProvidedScreens {
  signup?: RouteComponent;
  noOrganization?: RouteComponent;
  selectPlan?: RouteComponent;
  paymentVerification?: RouteComponent;
}

function follow(destination: Destination | null): void {
  if (destination) throw redirect({ to: destination.to, search: destination.search, replace: true } as never);
}

/** The router's navigation in the screens' own shape; empty search values are dropped. */
export function useAppNavigate(): AppNavigate {
  const navigate = useNavigate();
  return useCallback(
    (destination) => {
      void navigate({
        to: destination.to,
        search: compactSearch(destination.search),
        replace: destination.replace ?? false,
      } as never);
    },
    [navigate],
  );
}

/** A route's screen whose code may still be loading: a loading page until it is there. */
function lazyScreen(screen: ReactNode) {
  return <LazyBoundary>{screen}</LazyBoundary>;
}

export function createAppRouter(context: GuardContext, screens: ProvidedScreens = {}) {
  const rootRoute = createRootRoute({ component: RootLayout });

  const appRoute = createRoute({
    getParentRoute: () => rootRoute,
    path: "/",
    validateSearch: (raw: Record<string, unknown>) => pickSearch(raw, ROOT_SEARCH_KEYS),
    // The loading screen stays until the workspace's code is here too (main
    // starts loading it at once when a session is stored).
    beforeLoad: async ({ search }) => {
      follow(await guardRoot(context, search));
      await WorkspaceRoot.preload();
    },
    pendingComponent: LoadingScreen,
    pendingMs: 0,
    component: function WorkspacePage() {
      return (
        <LazyBoundary fallback={<LoadingScreen />}>
          <WorkspaceRoot />
        </LazyBoundary>
      );
    },
  });

  const signupRoute = createRoute({
    getParentRoute: () => rootRoute,
    path: "/signup",
    validateSearch: (raw: Record<string, unknown>) => pickSearch(raw, SIGNUP_SEARCH_KEYS),
    beforeLoad: ({ search }) => follow(guardSignup(context, search)),
    component:
      screens.signup ??
      function SignupPage() {
        return lazyScreen(<SignupScreen search={signupRoute.useSearch()} navigate={useAppNavigate()} />);
      },
  });

  const loginRoute = createRoute({
    getParentRoute: () => rootRoute,
    path: "/login",
    validateSearch: (raw: Record<string, unknown>) => pickSearch(raw, LOGIN_SEARCH_KEYS),
    beforeLoad: ({ search }) => follow(guardLogin(context, search)),
    component: function LoginPage() {
      return <SignInScreen search={loginRoute.useSearch()} navigate={useAppNavigate()} />;
    },
  });

  const forgotPasswordRoute = createRoute({
    getParentRoute: () => rootRoute,
    path: "/forgot-password",
    validateSearch: (raw: Record<string, unknown>) => pickSearch(raw, LOGIN_SEARCH_KEYS),
    beforeLoad: () => follow(guardForgotPassword(context)),
    component: function ForgotPasswordPage() {
      return lazyScreen(<PasswordRecoveryScreen search={forgotPasswordRoute.useSearch()} navigate={useAppNavigate()} />);
    },
  });

  const selectWorkspaceRoute = createRoute({
    getParentRoute: () => rootRoute,
    path: "/select-workspace",
    beforeLoad: () => follow(guardWorkspacelessRoute(context)),
    component: function SelectWorkspacePage() {
      return lazyScreen(<SelectWorkspaceScreen navigate={useAppNavigate()} />);
    },
  });

  const noOrganizationRoute = createRoute({
    getParentRoute: () => rootRoute,
    path: "/onboarding/no-org",
    validateSearch: (raw: Record<string, unknown>) => pickSearch(raw, NO_ORG_SEARCH_KEYS),
    beforeLoad: () => follow(guardWorkspacelessRoute(context)),
    component:
      screens.noOrganization ??
      function NoOrganizationRoutePage() {
        return lazyScreen(<NoOrganizationPage search={noOrganizationRoute.useSearch()} navigate={useAppNavigate()} />);
      },
  });

  const selectPlanRoute = createRoute({
    getParentRoute: () => rootRoute,
    path: "/select-plan",
    beforeLoad: async () => follow(await guardSelectPlan(context)),
    pendingComponent: LoadingScreen,
    pendingMs: 0,
    component:
      screens.selectPlan ??
      function SelectPlanPage() {
        return lazyScreen(<SelectPlanScreen />);
      },
  });

  const paymentVerificationRoute = createRoute({
    getParentRoute: () => rootRoute,
    path: "/payment-verification",
    beforeLoad: () => follow(guardPaymentVerification(context)),
    component:
      screens.paymentVerification ??
      function PaymentVerificationPage() {
        return lazyScreen(<PaymentVerificationScreen navigate={useAppNavigate()} />);
      },
  });

  const routeTree = rootRoute.addChildren([
    appRoute,
    signupRoute,
    loginRoute,
    forgotPasswordRoute,
    selectWorkspaceRoute,
    noOrganizationRoute,
    selectPlanRoute,
    paymentVerificationRoute,
  ] as AnyRoute[]);

  return createRouter({ routeTree, defaultPreload: "intent", defaultErrorComponent: RouteError });
}

export type AppRouter = ReturnType<typeof createAppRouter>;
