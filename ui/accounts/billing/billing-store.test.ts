import { describe, expect, it, vi } from "vitest";
import { createBillingStore, type BillingDeps } from "./billing-store";
import type { BillingPlan } from "./billing-plans";

const plan: BillingPlan = {
  id: "pro",
  name: "Pro",
  description: "",
  price: 1200,
  currency: "USD",
  isFree: false,
  isPopular: true,
  memberLimit: "50",
  storageLimit: "100 GB",
  historyLimit: "Unlimited",
  features: [],
};

function setup(overrides: Partial<BillingDeps> = {}) {
  const perSession = new Map<string, string>();
  const deps: BillingDeps = {
    fetchPlans: vi.fn(async () => [plan]),
    checkout: vi.fn(async () => ({ checkoutUrl: "http://pay.test/checkout/s1", sessionId: "s1", isFree: false })),
    origin: () => "http://127.0.0.1:8788",
    perSession: { setItem: (key: string, value: string) => void perSession.set(key, value) },
    loadInterface: vi.fn(),
    openPaymentPage: vi.fn(async () => undefined),
    ...overrides,
  };
  const store = createBillingStore(deps);
  return { store, deps, perSession };
}

describe("billing store", () => {
  it("loads the plans when it is created", async () => {
    const { store } = setup();
    expect(store.getState().isLoadingPlans).toBe(true);
    await vi.waitFor(() => expect(store.getState().isLoadingPlans).toBe(false));
    expect(store.getState().plans).toEqual([plan]);
    expect(store.getState().plansError).toBeNull();
  });

  it.each([
    ["the service's text", new Error("Billing is down"), "Billing is down"],
    ["the fallback", new Error(""), "Failed to load plans"],
  ])("shows %s when the plans fail", async (_case, failure, text) => {
    const { store } = setup({ fetchPlans: async () => Promise.reject(failure) });
    await vi.waitFor(() => expect(store.getState().plansError).toBe(text));
    expect(store.getState().plans).toEqual([]);
  });

  it("sends a paid plan to its payment page with the verification address and remembers the session", async () => {
    const { store, deps, perSession } = setup();
    await store.getState().startCheckout("pro");
    expect(deps.checkout).toHaveBeenCalledWith("pro", "http://127.0.0.1:8788/payment-verification");
    expect(deps.openPaymentPage).toHaveBeenCalledWith("http://pay.test/checkout/s1", "http://127.0.0.1:8788/payment-verification");
    expect(Object.fromEntries(perSession)).toEqual({ checkoutSessionId: "s1", checkoutPlanId: "pro" });
    expect(store.getState().isCheckingOut).toBe(true);
    expect(deps.loadInterface).not.toHaveBeenCalled();
  });

  it("enters the workspace at once when the plan needed no payment", async () => {
    const { store, deps, perSession } = setup({ checkout: async () => ({ checkoutUrl: "", sessionId: "", isFree: true }) });
    await store.getState().startCheckout("free");
    expect(deps.loadInterface).toHaveBeenCalledWith("http://127.0.0.1:8788/");
    expect(deps.openPaymentPage).not.toHaveBeenCalled();
    expect(perSession.size).toBe(0);
  });

  it.each([
    ["the service's text", async () => Promise.reject(new Error("Unknown plan")), "Unknown plan"],
    ["the fallback for an answer without a payment page", async () => ({ checkoutUrl: "", sessionId: "", isFree: false }), "Failed to start checkout"],
  ])("keeps the user on the plan list with %s when checkout fails", async (_case, checkout, text) => {
    const { store, deps } = setup({ checkout });
    await store.getState().startCheckout("pro");
    expect(store.getState()).toMatchObject({ checkoutError: text, isCheckingOut: false });
    expect(deps.openPaymentPage).not.toHaveBeenCalled();
  });
});
