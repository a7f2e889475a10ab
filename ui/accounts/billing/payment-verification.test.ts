import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  createPaymentVerification,
  MAX_VERIFICATION_ATTEMPTS,
  subscriptionOutcome,
  type VerificationSnapshot,
} from "./payment-verification";

describe("subscription status", () => {
  it.each([
    ["active", "success"],
    ["trialing", "success"],
    ["payment_failed", "failed"],
    ["subscription_failed", "failed"],
    ["payment_cancelled", "cancelled"],
    ["pending", "pending"],
    ["none", "pending"],
    [undefined, "pending"],
    ["ACTIVE", "pending"],
  ])("%s counts as %s", (status, expected) => {
    expect(subscriptionOutcome(status)).toBe(expected);
  });
});

describe("payment verification polling", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  function run(answers: () => Promise<unknown>) {
    const seen: VerificationSnapshot[] = [];
    const fetchStatus = vi.fn(answers);
    const logError = vi.fn();
    const verification = createPaymentVerification({ fetchStatus, onChange: (s) => seen.push(s), logError });
    return { verification, fetchStatus, logError, seen };
  }

  it("checks at once, then every 2000 ms, and stops when the payment succeeds", async () => {
    let calls = 0;
    const { verification, fetchStatus } = run(async () => (++calls === 3 ? "active" : "pending"));
    verification.start();
    await vi.advanceTimersByTimeAsync(0);
    expect(fetchStatus).toHaveBeenCalledTimes(1);
    expect(verification.snapshot()).toEqual({ state: "verifying", attempts: 1, checking: false });
    await vi.advanceTimersByTimeAsync(1_999);
    expect(fetchStatus).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(2_001);
    expect(verification.snapshot().state).toBe("success");
    await vi.advanceTimersByTimeAsync(60_000);
    expect(fetchStatus).toHaveBeenCalledTimes(3);
  });

  it("ends in timeout after 30 unresolved checks, failed requests included, and Check Again starts a fresh 30", async () => {
    let calls = 0;
    const { verification, fetchStatus, logError } = run(async () => {
      calls += 1;
      if (calls % 2 === 0) throw new TypeError("Failed to fetch");
      return "pending";
    });
    verification.start();
    await vi.advanceTimersByTimeAsync(120_000);
    expect(fetchStatus).toHaveBeenCalledTimes(MAX_VERIFICATION_ATTEMPTS);
    expect(verification.snapshot()).toEqual({ state: "timeout", attempts: 30, checking: false });
    expect(logError).toHaveBeenCalledWith("Error checking billing status:", expect.any(TypeError));

    verification.start();
    expect(verification.snapshot()).toMatchObject({ state: "verifying", attempts: 0, checking: true });
    await vi.advanceTimersByTimeAsync(120_000);
    expect(fetchStatus).toHaveBeenCalledTimes(2 * MAX_VERIFICATION_ATTEMPTS);
    expect(verification.snapshot().state).toBe("timeout");
  });

  it.each([
    ["payment_cancelled", "cancelled"],
    ["payment_failed", "failed"],
  ])("a %s status ends the polling as %s", async (status, state) => {
    const { verification, fetchStatus } = run(async () => status);
    verification.start();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(verification.snapshot().state).toBe(state);
    expect(fetchStatus).toHaveBeenCalledTimes(1);
  });

  it("stops when the screen leaves and drops an answer that arrives afterwards", async () => {
    let answer: (value: unknown) => void = () => undefined;
    const { verification, fetchStatus, seen } = run(() => new Promise((resolve) => (answer = resolve)));
    verification.start();
    verification.stop();
    const published = seen.length;
    answer("active");
    await vi.advanceTimersByTimeAsync(10_000);
    expect(seen).toHaveLength(published);
    expect(fetchStatus).toHaveBeenCalledTimes(1);
  });
});
