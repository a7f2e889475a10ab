/** React access to the process's billing store, one selected value at a time. */
import { useStore } from "zustand";
import { billingStore, type BillingState } from "./billing-store";

export function useBillingStore<T>(select: (state: BillingState) => T): T {
  return useStore(billingStore(), select);
}
