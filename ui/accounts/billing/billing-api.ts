/** The billing endpoints of the workspace API: the plan list, checkout and the subscription status. */
import { storedToken } from "../../app/session";
import { requestJson } from "../../service/request";
import { workspaceApiUrl } from "../../service/url";
import { isRecord } from "../../shared/values";
import { parsePlans, type BillingPlan } from "./billing-plans";

export const PLANS_FAILED = "Failed to fetch billing plans";
export const CHECKOUT_FAILED = "Failed to create checkout session";
export const STATUS_FAILED = "Failed to fetch billing status";
export const AUTHENTICATION_REQUIRED = "Authentication required";

export interface CheckoutAnswer {
  checkoutUrl: string;
  sessionId: string;
  isFree: boolean;
}

function requireToken(): string {
  const token = storedToken();
  if (!token) throw new Error(AUTHENTICATION_REQUIRED);
  return token;
}

export async function fetchBillingPlans(): Promise<BillingPlan[]> {
  const answer = await requestJson<unknown>(workspaceApiUrl("api", "billing", "plans"), {
    fallbackError: PLANS_FAILED,
    cache: "no-store",
  });
  return parsePlans(answer);
}

/** Starts a checkout of `planId`; the provider returns the window to `returnUrl`. */
export async function createCheckout(planId: string, returnUrl: string): Promise<CheckoutAnswer> {
  const token = requireToken();
  const answer = await requestJson<unknown>(workspaceApiUrl("billing", "checkout"), {
    method: "POST",
    token,
    body: { planId, returnUrl },
    fallbackError: CHECKOUT_FAILED,
  });
  if (!isRecord(answer)) throw new Error(CHECKOUT_FAILED);
  return {
    checkoutUrl: typeof answer.checkoutUrl === "string" ? answer.checkoutUrl : "",
    sessionId: typeof answer.sessionId === "string" ? answer.sessionId : "",
    isFree: answer.isFree === true,
  };
}

/** The workspace's `subscriptionStatus`, seen through the given checkout session when there is one. */
export async function fetchBillingStatus(checkoutSessionId?: string | null): Promise<unknown> {
  const token = requireToken();
  const query = checkoutSessionId ? { sessionId: checkoutSessionId } : undefined;
  const answer = await requestJson<unknown>(workspaceApiUrl("billing", "status", query ? { query } : {}), {
    token,
    cache: "no-store",
    fallbackError: STATUS_FAILED,
  });
  return isRecord(answer) ? answer.subscriptionStatus : undefined;
}
