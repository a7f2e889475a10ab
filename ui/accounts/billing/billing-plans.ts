/**
 * Billing plans as the service sends them, and the two figures every plan card
 * shows: the monthly price as money and the discount against the original price.
 */
import { isRecord } from "../../shared/values";

export interface BillingPlan {
  id: string;
  name: string;
  description: string;
  /** Monthly price in the currency's minor unit (cents). */
  price: number;
  /** Pre-discount monthly price, same unit. */
  originalPrice?: number;
  currency: string;
  isFree: boolean;
  isPopular: boolean;
  memberLimit: string;
  storageLimit: string;
  historyLimit: string;
  features: string[];
}

const moneyFormats = new Map<string, Intl.NumberFormat>();

/** A price in minor units as whole money of its currency, e.g. 1200 "USD" → "$12". */
export function formatMoney(minorUnits: number, currency: string): string {
  let format = moneyFormats.get(currency);
  if (!format) {
    format = new Intl.NumberFormat("en-US", {
      style: "currency",
      currency,
      minimumFractionDigits: 0,
      maximumFractionDigits: 0,
    });
    moneyFormats.set(currency, format);
  }
  return format.format(minorUnits / 100);
}

/** The discount in whole percent when the original price is above the price; null otherwise. */
export function discountPercent(plan: Pick<BillingPlan, "price" | "originalPrice">): number | null {
  const original = plan.originalPrice;
  if (original === undefined || !(original > plan.price)) return null;
  return Math.round(((original - plan.price) / original) * 100);
}

function text(value: unknown): string {
  return typeof value === "string" ? value : typeof value === "number" ? String(value) : "";
}

function money(value: unknown): number | null {
  return typeof value === "number" && Number.isFinite(value) && value >= 0 ? value : null;
}

/** One plan from the service, or null when it lacks an id, a price or a valid currency code. */
export function parsePlan(value: unknown): BillingPlan | null {
  if (!isRecord(value)) return null;
  const id = text(value.id);
  const price = money(value.price);
  const currency = text(value.currency).toUpperCase();
  if (id === "" || price === null || !/^[A-Z]{3}$/.test(currency)) return null;
  const plan: BillingPlan = {
    id,
    name: text(value.name),
    description: text(value.description),
    price,
    currency,
    isFree: value.isFree === true,
    isPopular: value.isPopular === true,
    memberLimit: text(value.memberLimit),
    storageLimit: text(value.storageLimit),
    historyLimit: text(value.historyLimit),
    features: Array.isArray(value.features) ? value.features.filter((f): f is string => typeof f === "string") : [],
  };
  const original = money(value.originalPrice);
  if (original !== null) plan.originalPrice = original;
  return plan;
}

/** The `plans` of the plan list answer; unreadable items are left out. */
export function parsePlans(answer: unknown): BillingPlan[] {
  const items = isRecord(answer) && Array.isArray(answer.plans) ? answer.plans : [];
  return items.map(parsePlan).filter((plan): plan is BillingPlan => plan !== null);
}
