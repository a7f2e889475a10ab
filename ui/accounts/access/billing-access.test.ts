import { afterEach, describe, expect, it, vi } from "vitest";
import { createBillingAccessChecker, type BillingAccessOptions } from "./billing-access";

const URL_ = "http://service.test/billing/access";

function jsonResponse(status: number, body: unknown): Response {
  return new Response(typeof body === "string" ? body : JSON.stringify(body), {
    status,
    headers: { "Content-Type": "application/json" },
  });
}

/** A fetch that answers from `answer`, or never answers until aborted when `answer` is "hang". */
function stubFetch(answer: () => Response | "hang" | Error) {
  const calls: { url: string; init: RequestInit | undefined }[] = [];
  const fetchMock = vi.fn((url: string, init?: RequestInit) => {
    calls.push({ url, init });
    const next = answer();
    if (next instanceof Error) return Promise.reject(next);
    if (next === "hang") {
      return new Promise<Response>((_resolve, reject) => {
        init?.signal?.addEventListener("abort", () => reject(new DOMException("aborted", "AbortError")));
      });
    }
    return Promise.resolve(next);
  });
  vi.stubGlobal("fetch", fetchMock);
  return calls;
}

function checker(overrides: BillingAccessOptions = {}) {
  return createBillingAccessChecker({ readToken: () => "tok", isOnline: () => true, url: () => URL_, ...overrides });
}

afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe("billing access check", () => {
  it.each([
    ["allowed", () => jsonResponse(200, { allowed: true, requiresPlanSelection: false, reason: "active" }),
      { allowed: true, requiresPlanSelection: false, reason: "active", unavailable: false, sessionInvalid: false }, "workspace"],
    ["plan required", () => jsonResponse(200, { allowed: false, requiresPlanSelection: true, reason: "no_plan" }),
      { allowed: false, requiresPlanSelection: true, reason: "no_plan", unavailable: false, sessionInvalid: false }, "billing"],
    ["truthy but not true flags", () => jsonResponse(200, { allowed: "yes", requiresPlanSelection: 1 }),
      { allowed: false, requiresPlanSelection: false, unavailable: false, sessionInvalid: false }, "workspace"],
    ["401", () => jsonResponse(401, { error: "bad token" }), { allowed: false, requiresPlanSelection: false, sessionInvalid: true }, "workspace"],
    ["403", () => jsonResponse(403, {}), { allowed: false, requiresPlanSelection: false, sessionInvalid: true }, "workspace"],
    ["500", () => jsonResponse(500, { error: "boom" }), { allowed: false, requiresPlanSelection: false, unavailable: true }, "workspace"],
    ["409", () => jsonResponse(409, {}), { allowed: false, requiresPlanSelection: false, unavailable: true }, "workspace"],
    ["unreadable answer", () => jsonResponse(200, "<html>"), { allowed: false, requiresPlanSelection: false, unavailable: true }, "workspace"],
    ["answer that is not a record", () => jsonResponse(200, "null"), { allowed: false, requiresPlanSelection: false, unavailable: true }, "workspace"],
    ["network failure", () => new TypeError("Failed to fetch"), { allowed: false, requiresPlanSelection: false, unavailable: true }, "workspace"],
  ] as const)("maps %s", async (_case, answer, expected, classification) => {
    const calls = stubFetch(answer);
    const check = checker();
    expect(await check.checkBillingAccess()).toEqual(expected);
    expect(calls[0]?.url).toBe(URL_);
    expect((calls[0]?.init?.headers as Record<string, string>).Authorization).toBe("Bearer tok");
    expect(await check.classifyWorkspace("org-1")).toBe(classification);
  });

  it("gives up after 5000 ms, answers unavailable and caches it", async () => {
    vi.useFakeTimers();
    const calls = stubFetch(() => "hang");
    const check = checker();
    const pending = check.checkBillingAccess();
    await vi.advanceTimersByTimeAsync(4_999);
    let settled = false;
    void pending.then(() => (settled = true));
    await Promise.resolve();
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(await pending).toEqual({ allowed: false, requiresPlanSelection: false, unavailable: true });
    expect(await check.checkBillingAccess()).toEqual({ allowed: false, requiresPlanSelection: false, unavailable: true });
    expect(calls).toHaveLength(1);
  });

  it("shares one request between callers that do not force, and forces a second one", async () => {
    let release: (value: Response) => void = () => undefined;
    let count = 0;
    const fetchMock = vi.fn(() => {
      count += 1;
      if (count === 1) return new Promise<Response>((resolve) => (release = resolve));
      return Promise.resolve(jsonResponse(200, { allowed: true, requiresPlanSelection: false }));
    });
    vi.stubGlobal("fetch", fetchMock);
    const check = checker();
    const first = check.checkBillingAccess();
    const second = check.checkBillingAccess();
    expect(fetchMock).toHaveBeenCalledTimes(1);
    const forced = await check.checkBillingAccess({ forceRefresh: true });
    expect(fetchMock).toHaveBeenCalledTimes(2);
    expect(forced.allowed).toBe(true);
    release(jsonResponse(200, { allowed: false, requiresPlanSelection: true }));
    expect(await first).toEqual(await second);
    expect((await first).requiresPlanSelection).toBe(true);
    // The older request finished last, so its verdict is the cached one.
    expect((await check.checkBillingAccess()).requiresPlanSelection).toBe(true);
  });

  it("keeps the cache per token and asks again for a new token", async () => {
    let token = "a";
    const calls = stubFetch(() => jsonResponse(200, { allowed: true, requiresPlanSelection: false }));
    const check = checker({ readToken: () => token });
    await check.checkBillingAccess();
    await check.checkBillingAccess();
    expect(calls).toHaveLength(1);
    token = "b";
    await check.checkBillingAccess();
    expect(calls).toHaveLength(2);
    expect((calls[1]?.init?.headers as Record<string, string>).Authorization).toBe("Bearer b");
  });

  it.each([
    ["no token", { readToken: () => null }, { allowed: false, requiresPlanSelection: false }],
    ["offline without a cached verdict", { isOnline: () => false }, { allowed: false, requiresPlanSelection: false, unavailable: true }],
  ])("answers at once without a request when %s", async (_case, overrides, expected) => {
    const calls = stubFetch(() => jsonResponse(200, { allowed: true }));
    expect(await checker(overrides).checkBillingAccess({ forceRefresh: true })).toEqual(expected);
    expect(calls).toHaveLength(0);
  });

  it("answers the cached verdict while offline, even when forced", async () => {
    let online = true;
    const calls = stubFetch(() => jsonResponse(200, { allowed: true, requiresPlanSelection: false }));
    const check = checker({ isOnline: () => online });
    const first = await check.checkBillingAccess();
    online = false;
    expect(await check.checkBillingAccess({ forceRefresh: true })).toEqual(first);
    expect(calls).toHaveLength(1);
  });

  it("classifies an empty workspace id as no-org without a request", async () => {
    const calls = stubFetch(() => jsonResponse(200, { allowed: true }));
    const check = checker();
    expect(await check.classifyWorkspace("")).toBe("no-org");
    expect(await check.classifyWorkspace(null)).toBe("no-org");
    expect(calls).toHaveLength(0);
  });
});
