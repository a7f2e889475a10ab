import { describe, expect, it, vi } from "vitest";
import {
  guardForgotPassword,
  guardLogin,
  guardPaymentVerification,
  guardRoot,
  guardSelectPlan,
  guardSignup,
  guardWorkspacelessRoute,
  type Destination,
  type GuardAccess,
  type GuardContext,
  type GuardInvitationAnswer,
} from "./guards";
import { makeToken, memoryStore } from "./test-tokens";

const NOW_MS = 1_800_000_000_000;
const NOW_S = NOW_MS / 1000;

const tokens = {
  none: null,
  workspace: makeToken({ sub: "u1", orgId: "org-1", exp: NOW_S + 3600 }),
  noWorkspace: makeToken({ sub: "u1", exp: NOW_S + 3600 }),
  blankWorkspace: makeToken({ userId: "u1", orgId: "  " }),
  expired: makeToken({ sub: "u1", orgId: "org-1", exp: NOW_S }),
  garbage: "not-a-token",
} as const;
type TokenKind = keyof typeof tokens;

const ALLOWED: GuardAccess = { allowed: true, requiresPlanSelection: false };
const PLAN: GuardAccess = { allowed: false, requiresPlanSelection: true };
const INVALID: GuardAccess = { allowed: false, requiresPlanSelection: false, sessionInvalid: true };
const UNAVAILABLE: GuardAccess = { allowed: false, requiresPlanSelection: false, unavailable: true };
const DENIED: GuardAccess = { allowed: false, requiresPlanSelection: false };

const invite = (body: GuardInvitationAnswer["body"], ok = true): GuardInvitationAnswer => ({ ok, body });
const KNOWN = invite({ valid: true, userExists: true, email: "ann@example.com" });
const NETWORK_DOWN = "network" as const;

type Route = "/" | "/signup" | "/login" | "/forgot-password" | "/select-workspace" | "/onboarding/no-org" | "/select-plan" | "/payment-verification";

const guards: Record<Route, (c: GuardContext, s: Record<string, string>) => Promise<Destination | null> | Destination | null> = {
  "/": guardRoot,
  "/signup": guardSignup,
  "/login": guardLogin,
  "/forgot-password": guardForgotPassword,
  "/select-workspace": guardWorkspacelessRoute,
  "/onboarding/no-org": guardWorkspacelessRoute,
  "/select-plan": guardSelectPlan,
  "/payment-verification": guardPaymentVerification,
};

type Case = [
  route: Route,
  token: TokenKind,
  search: Record<string, string>,
  access: GuardAccess | null,
  invitation: GuardInvitationAnswer | typeof NETWORK_DOWN | null,
  expected: Destination | null,
];

const to = (path: Destination["to"], search: Record<string, string> = {}): Destination => ({ to: path, search });

// (route, stored token, search parameters, access answer, invitation answer) → destination (null: the screen shows).
const cases: Case[] = [
  // "/" without a session
  ["/", "none", {}, null, null, to("/login")],
  ["/", "expired", { channelId: "c1" }, null, null, to("/login")],
  ["/", "garbage", {}, null, null, to("/login")],
  ["/", "none", { inviteToken: "inv", flow: "acceptInvite" }, null, KNOWN, to("/login", { inviteToken: "inv", email: "ann@example.com" })],
  ["/", "none", { inviteToken: "inv" }, null, invite({ valid: false, reason: "already_used", userExists: true, email: "a@b.co" }), to("/login", { inviteToken: "inv", email: "a@b.co" })],
  ["/", "none", { inviteToken: "inv" }, null, invite({ valid: false, replacedByNewerInvitation: true, userExists: true, email: "a@b.co" }), to("/login", { inviteToken: "inv", email: "a@b.co" })],
  ["/", "none", { inviteToken: "inv", flow: "acceptInvite" }, null, invite({ valid: true, userExists: false, email: "new@b.co" }), to("/signup", { inviteToken: "inv", flow: "acceptInvite" })],
  ["/", "none", { inviteToken: "inv" }, null, invite({ valid: false, reason: "expired", userExists: true }), to("/signup", { inviteToken: "inv" })],
  ["/", "none", { inviteToken: "inv" }, null, invite({ valid: true, userExists: true, email: "x@y.z" }, false), to("/signup", { inviteToken: "inv" })],
  ["/", "none", { inviteToken: "inv", flow: "f" }, null, NETWORK_DOWN, to("/signup", { inviteToken: "inv", flow: "f" })],
  // "/" with a session
  ["/", "workspace", { channelId: "c1" }, ALLOWED, null, null],
  ["/", "workspace", {}, UNAVAILABLE, null, null],
  ["/", "workspace", {}, DENIED, null, null],
  ["/", "workspace", {}, PLAN, null, to("/select-plan")],
  ["/", "workspace", { inviteToken: "inv" }, INVALID, null, to("/login", { inviteToken: "inv" })],
  ["/", "noWorkspace", {}, null, null, to("/select-workspace")],
  ["/", "blankWorkspace", {}, null, null, to("/select-workspace")],
  ["/", "noWorkspace", { inviteToken: "inv" }, ALLOWED, null, null],
  // sign-up, sign-in and recovery
  ["/signup", "none", { inviteToken: "inv" }, null, null, null],
  ["/signup", "expired", {}, null, null, null],
  ["/signup", "workspace", { inviteToken: "inv", flow: "acceptInvite" }, null, null, to("/", { inviteToken: "inv", flow: "acceptInvite" })],
  ["/signup", "noWorkspace", { inviteToken: "inv" }, null, null, to("/select-workspace")],
  ["/login", "none", { email: "a@b.co" }, null, null, null],
  ["/login", "workspace", { inviteToken: "inv", email: "a@b.co" }, null, null, to("/", { inviteToken: "inv" })],
  ["/login", "noWorkspace", {}, null, null, to("/select-workspace")],
  ["/forgot-password", "none", {}, null, null, null],
  ["/forgot-password", "workspace", { inviteToken: "inv", email: "a@b.co" }, null, null, to("/")],
  ["/forgot-password", "noWorkspace", {}, null, null, to("/select-workspace")],
  // pages of a session without a workspace
  ["/select-workspace", "none", {}, null, null, to("/login")],
  ["/select-workspace", "expired", {}, null, null, to("/login")],
  ["/select-workspace", "noWorkspace", {}, null, null, null],
  ["/select-workspace", "workspace", {}, null, null, to("/")],
  ["/onboarding/no-org", "garbage", {}, null, null, to("/login")],
  ["/onboarding/no-org", "noWorkspace", { repairSource: "x" }, null, null, null],
  ["/onboarding/no-org", "workspace", {}, null, null, to("/")],
  // plan selection and payment verification
  ["/select-plan", "none", {}, null, null, to("/login")],
  ["/select-plan", "noWorkspace", {}, null, null, to("/select-workspace")],
  ["/select-plan", "workspace", {}, PLAN, null, null],
  ["/select-plan", "workspace", {}, ALLOWED, null, null],
  ["/select-plan", "workspace", {}, UNAVAILABLE, null, null],
  ["/select-plan", "workspace", {}, DENIED, null, to("/")],
  ["/select-plan", "workspace", {}, INVALID, null, to("/login")],
  ["/payment-verification", "none", {}, null, null, to("/login")],
  ["/payment-verification", "noWorkspace", {}, null, null, to("/select-workspace")],
  ["/payment-verification", "workspace", {}, null, null, null],
];

describe("route guards", () => {
  it.each(cases)("%s with %s token and search %j (access %j, invitation %j) → %j", async (route, kind, search, access, invitation, expected) => {
    const token = tokens[kind];
    const persistent = memoryStore(token ? { token, userId: "u1", orgId: "org-1", theme: "dark" } : { theme: "dark" });
    const billingAccessCheck = vi.fn(async () => {
      if (!access) throw new Error("the access check must not run here");
      return access;
    });
    const validateInvitation = vi.fn(async () => {
      if (invitation === NETWORK_DOWN) throw new TypeError("Failed to fetch");
      if (!invitation) throw new Error("the invitation check must not run here");
      return invitation;
    });
    const context: GuardContext = {
      stores: { persistent, perSession: memoryStore({ checkoutPlanId: "p" }) },
      now: () => NOW_MS,
      billingAccessCheck,
      validateInvitation,
    };

    expect(await guards[route](context, search)).toEqual(expected);

    const sessionEnded = kind === "expired" || kind === "garbage" || access === INVALID;
    expect(persistent.map.has("token")).toBe(token !== null && !sessionEnded);
    expect(persistent.map.get("theme")).toBe("dark");
    if (access) expect(billingAccessCheck).toHaveBeenCalledWith({ forceRefresh: route === "/select-plan" });
    if (invitation) expect(validateInvitation).toHaveBeenCalledWith("inv");
  });
});
