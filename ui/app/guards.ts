/**
 * The route guards, as pure decisions: given the stored session, the route's
 * search parameters and the answers of the access check and the invitation
 * check, each guard answers where to go instead, or null to show the screen.
 */
import { clearSession, hasSession, needsWorkspaceSelection, type SessionStores } from "./session";
import { compactSearch } from "./search";

export type RoutePath =
  | "/"
  | "/signup"
  | "/login"
  | "/forgot-password"
  | "/select-workspace"
  | "/onboarding/no-org"
  | "/select-plan"
  | "/payment-verification";

export interface Destination {
  to: RoutePath;
  search: Record<string, string>;
}

/** What the guards need from the access check (see the workspace access module). */
export interface GuardAccess {
  allowed: boolean;
  requiresPlanSelection: boolean;
  unavailable?: boolean;
  sessionInvalid?: boolean;
}

/** The invitation check's answer as far as the guard of "/" reads it; null when the request failed. */
export interface GuardInvitationAnswer {
  ok: boolean;
  /** The parsed JSON body, untrusted; null when it was not JSON. */
  body: unknown;
}

export interface GuardContext {
  stores: SessionStores;
  now: () => number;
  billingAccessCheck: (options: { forceRefresh: boolean }) => Promise<GuardAccess>;
  /** GET of the invitation check without a bearer; rejects on a network failure. */
  validateInvitation: (inviteToken: string) => Promise<GuardInvitationAnswer>;
}

type Search = Record<string, string | undefined>;

const go = (to: RoutePath, search: Search = {}): Destination => ({
  to,
  search: compactSearch(search) as Record<string, string>,
});

/** Where an invitation link leads a visitor without a session: sign-in for known accounts, else sign-up. */
export async function invitationDestination(context: GuardContext, inviteToken: string, flow?: string) {
  try {
    const answer = await context.validateInvitation(inviteToken);
    const body = answer.body !== null && typeof answer.body === "object" ? (answer.body as Record<string, unknown>) : null;
    if (
      answer.ok &&
      body &&
      body.userExists === true &&
      (body.valid === true || body.replacedByNewerInvitation === true || body.reason === "already_used")
    ) {
      return go("/login", { inviteToken, email: typeof body.email === "string" ? body.email : undefined });
    }
  } catch {
    // A failed check falls through to sign-up, where the invitation is checked again.
  }
  return go("/signup", { inviteToken, flow });
}

/** Guard of "/", the app root. */
export async function guardRoot(context: GuardContext, search: Search): Promise<Destination | null> {
  const { stores } = context;
  const now = context.now();
  if (!hasSession(stores, now)) {
    if (search.inviteToken) return invitationDestination(context, search.inviteToken, search.flow);
    return go("/login");
  }
  if (!search.inviteToken && needsWorkspaceSelection(stores, now)) return go("/select-workspace");
  const access = await context.billingAccessCheck({ forceRefresh: false });
  if (access.sessionInvalid) {
    clearSession(stores);
    return go("/login", { inviteToken: search.inviteToken });
  }
  if (access.requiresPlanSelection) return go("/select-plan");
  return null;
}

/** Guard of "/signup". */
export function guardSignup(context: GuardContext, search: Search): Destination | null {
  const now = context.now();
  if (!hasSession(context.stores, now)) return null;
  if (needsWorkspaceSelection(context.stores, now)) return go("/select-workspace");
  return go("/", { inviteToken: search.inviteToken, flow: search.flow });
}

/** Guard of "/login". */
export function guardLogin(context: GuardContext, search: Search): Destination | null {
  const now = context.now();
  if (!hasSession(context.stores, now)) return null;
  if (needsWorkspaceSelection(context.stores, now)) return go("/select-workspace");
  return go("/", { inviteToken: search.inviteToken });
}

/** Guard of "/forgot-password". */
export function guardForgotPassword(context: GuardContext): Destination | null {
  const now = context.now();
  if (!hasSession(context.stores, now)) return null;
  return needsWorkspaceSelection(context.stores, now) ? go("/select-workspace") : go("/");
}

/** Guard of "/select-workspace" and "/onboarding/no-org": a session without a workspace. */
export function guardWorkspacelessRoute(context: GuardContext): Destination | null {
  const now = context.now();
  if (!hasSession(context.stores, now)) return go("/login");
  return needsWorkspaceSelection(context.stores, now) ? null : go("/");
}

/** Guard of "/select-plan". */
export async function guardSelectPlan(context: GuardContext): Promise<Destination | null> {
  const now = context.now();
  if (!hasSession(context.stores, now)) return go("/login");
  if (needsWorkspaceSelection(context.stores, now)) return go("/select-workspace");
  const access = await context.billingAccessCheck({ forceRefresh: true });
  if (access.sessionInvalid) {
    clearSession(context.stores);
    return go("/login");
  }
  if (!access.unavailable && !access.allowed && !access.requiresPlanSelection) return go("/");
  return null;
}

/** Guard of "/payment-verification". */
export function guardPaymentVerification(context: GuardContext): Destination | null {
  const now = context.now();
  if (!hasSession(context.stores, now)) return go("/login");
  return needsWorkspaceSelection(context.stores, now) ? go("/select-workspace") : null;
}
