/**
 * The billing store: the plan list and checkout, one per process. The plans
 * load when the store is created; checkout sends the window to the payment
 * page (inside the desktop host the page opens in the system browser and the
 * window goes to payment verification, which polls until the payment settles).
 */
import { createStore, type StoreApi } from "zustand/vanilla";
import { CHECKOUT_SESSION_KEYS } from "../../app/session";
import { isDesktopHost } from "../../platform/host";
import { openExternal } from "../../platform/open-external";
import { errorMessage } from "../../shared/error-message";
import { createCheckout, fetchBillingPlans, type CheckoutAnswer } from "./billing-api";
import type { BillingPlan } from "./billing-plans";

export const LOAD_PLANS_FAILED = "Failed to load plans";
export const START_CHECKOUT_FAILED = "Failed to start checkout";
export const RETURN_PATH = "/payment-verification";

const [CHECKOUT_SESSION_ID_KEY, CHECKOUT_PLAN_ID_KEY] = CHECKOUT_SESSION_KEYS;

export interface BillingState {
  plans: BillingPlan[];
  isLoadingPlans: boolean;
  plansError: string | null;
  isCheckingOut: boolean;
  checkoutError: string | null;
  loadPlans(): Promise<void>;
  startCheckout(planId: string): Promise<void>;
}

/** The edges of the world the store needs; the defaults are the page's own. */
export interface BillingDeps {
  fetchPlans: () => Promise<BillingPlan[]>;
  checkout: (planId: string, returnUrl: string) => Promise<CheckoutAnswer>;
  /** The interface's own origin, e.g. "http://127.0.0.1:8788" or the host's private origin. */
  origin: () => string;
  perSession: Pick<Storage, "setItem">;
  /** Loads an address of the interface in the window. */
  loadInterface: (url: string) => void;
  /** Shows the payment page: in the window, or in the system browser inside the desktop host. */
  openPaymentPage: (checkoutUrl: string, returnUrl: string) => Promise<void>;
}

function pageDeps(): BillingDeps {
  return {
    fetchPlans: fetchBillingPlans,
    checkout: createCheckout,
    origin: () => window.location.origin,
    perSession: sessionStorage,
    loadInterface: (url) => window.location.assign(url),
    openPaymentPage: async (checkoutUrl, returnUrl) => {
      if (!isDesktopHost()) {
        window.location.assign(checkoutUrl);
        return;
      }
      // The host's window stays on the interface: the provider's page opens in the
      // system browser and verification polls until the payment is known.
      await openExternal(checkoutUrl);
      window.location.assign(returnUrl);
    },
  };
}

export function createBillingStore(deps: BillingDeps = pageDeps()): StoreApi<BillingState> {
  const store = createStore<BillingState>()((set, get) => ({
    plans: [],
    isLoadingPlans: false,
    plansError: null,
    isCheckingOut: false,
    checkoutError: null,

    async loadPlans() {
      set({ isLoadingPlans: true, plansError: null });
      try {
        set({ plans: await deps.fetchPlans(), isLoadingPlans: false });
      } catch (error) {
        set({ plansError: errorMessage(error, LOAD_PLANS_FAILED), isLoadingPlans: false });
      }
    },

    async startCheckout(planId) {
      if (get().isCheckingOut) return;
      set({ isCheckingOut: true, checkoutError: null });
      try {
        const origin = deps.origin();
        const returnUrl = origin + RETURN_PATH;
        const answer = await deps.checkout(planId, returnUrl);
        if (answer.isFree) {
          deps.loadInterface(origin + "/");
          return;
        }
        if (!answer.checkoutUrl) throw new Error(START_CHECKOUT_FAILED);
        deps.perSession.setItem(CHECKOUT_SESSION_ID_KEY, answer.sessionId);
        deps.perSession.setItem(CHECKOUT_PLAN_ID_KEY, planId);
        // The flag stays set: the window is leaving for the payment page.
        await deps.openPaymentPage(answer.checkoutUrl, returnUrl);
      } catch (error) {
        set({ checkoutError: errorMessage(error, START_CHECKOUT_FAILED), isCheckingOut: false });
      }
    },
  }));
  void store.getState().loadPlans();
  return store;
}

let processStore: StoreApi<BillingState> | null = null;

/** The process's billing store, created (and its plans loaded) on first use. */
export function billingStore(): StoreApi<BillingState> {
  processStore ??= createBillingStore();
  return processStore;
}
