import { describe, expect, it } from "vitest";
import { discountPercent, formatMoney, parsePlan, parsePlans } from "./billing-plans";

describe("money format", () => {
  it.each([
    [1200, "USD", "$12"],
    [1500, "USD", "$15"],
    [0, "USD", "$0"],
    [999, "USD", "$10"],
    [123456789, "USD", "$1,234,568"],
    [2500, "EUR", "€25"],
  ])("%i minor units of %s read %s", (cents, currency, expected) => {
    expect(formatMoney(cents, currency)).toBe(expected);
  });
});

describe("discount", () => {
  it.each([
    [1200, 1500, 20],
    [999, 1999, 50],
    [1, 3, 67],
    [0, 1000, 100],
  ])("price %i against %i is %i percent off", (price, originalPrice, expected) => {
    expect(discountPercent({ price, originalPrice })).toBe(expected);
  });

  it.each([
    ["no original price", { price: 1200 }],
    ["an equal original price", { price: 1200, originalPrice: 1200 }],
    ["a lower original price", { price: 1200, originalPrice: 1000 }],
    ["a free plan with a free original", { price: 0, originalPrice: 0 }],
  ])("is none with %s", (_case, plan) => {
    expect(discountPercent(plan)).toBeNull();
  });
});

describe("plan records", () => {
  const wire = {
    id: "pro",
    name: "Pro",
    description: "For teams",
    price: 1200,
    originalPrice: 1500,
    currency: "usd",
    isFree: false,
    isPopular: true,
    memberLimit: "50",
    storageLimit: "100 GB",
    historyLimit: "Unlimited",
    features: ["Calls", 7, "Apps"],
  };

  it("reads a plan and keeps only text feature lines", () => {
    expect(parsePlan(wire)).toEqual({ ...wire, currency: "USD", features: ["Calls", "Apps"] });
  });

  it.each([
    ["no id", { ...wire, id: "" }],
    ["a price as text", { ...wire, price: "12" }],
    ["a negative price", { ...wire, price: -1 }],
    ["a currency that is not a code", { ...wire, currency: "dollars" }],
    ["not a record", ["pro"]],
  ])("refuses a plan with %s", (_case, value) => {
    expect(parsePlan(value)).toBeNull();
  });

  it("drops unreadable plans from the list and reads a missing list as empty", () => {
    expect(parsePlans({ plans: [wire, { id: "x" }] }).map((plan) => plan.id)).toEqual(["pro"]);
    expect(parsePlans({})).toEqual([]);
  });
});
