import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { OrbiskApiError, WorkspaceLoadStatusError } from "../../service/errors";
import { isRetryable, loadWithRetry, StaleLoadError } from "./retry";

beforeEach(() => {
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
});
afterEach(() => {
  vi.useRealTimers();
});

describe("retryable failures", () => {
  it.each([
    [new OrbiskApiError("x", 503), true],
    [new WorkspaceLoadStatusError("x", 429), true],
    [new OrbiskApiError("x", 408), true],
    [new OrbiskApiError("x", 400), false],
    [new OrbiskApiError("x", 401), false],
    [new WorkspaceLoadStatusError("x", 403), false],
    [new TypeError("Failed to fetch"), true],
    [new DOMException("aborted", "AbortError"), true],
    [new DOMException("late", "TimeoutError"), true],
    [new Error("boom"), false],
  ])("%s → %s", (error, expected) => {
    expect(isRetryable(error)).toBe(expected);
  });
});

describe("load with retry", () => {
  it("fails three times with 503 and succeeds after 0.5 + 1 + 2 s plus jitter", async () => {
    vi.useFakeTimers();
    let calls = 0;
    const load = vi.fn(async () => {
      calls += 1;
      if (calls <= 3) throw new OrbiskApiError("busy", 503);
      return "channels";
    });
    const result = loadWithRetry(load, { label: "channels", isStale: () => false, random: () => 0.999 });
    await vi.advanceTimersByTimeAsync(500 + 249 + 1_000 + 249 + 2_000 + 248);
    expect(load).toHaveBeenCalledTimes(3);
    await vi.advanceTimersByTimeAsync(1);
    await expect(result).resolves.toBe("channels");
    expect(console.warn).toHaveBeenCalledWith("[MainApp] Failed to load channels; retrying.", expect.objectContaining({ attempt: 1, nextAttempt: 2, delay: 749 }));
  });

  it.each([
    ["a failure that is not retryable", () => new OrbiskApiError("bad", 400), 1],
    ["the fourth failure", () => new OrbiskApiError("busy", 503), 4],
  ])("passes on %s", async (_case, failure, attempts) => {
    const load = vi.fn(async () => {
      throw failure();
    });
    await expect(loadWithRetry(load, { label: "x", isStale: () => false, sleep: async () => undefined })).rejects.toBeInstanceOf(OrbiskApiError);
    expect(load).toHaveBeenCalledTimes(attempts);
  });

  it("stops retrying once the load is stale", async () => {
    let stale = false;
    const load = vi.fn(async () => {
      throw new OrbiskApiError("busy", 503);
    });
    const sleep = async () => {
      stale = true;
    };
    await expect(loadWithRetry(load, { label: "x", isStale: () => stale, sleep })).rejects.toBeInstanceOf(StaleLoadError);
    expect(load).toHaveBeenCalledTimes(1);
  });
});
