// @vitest-environment jsdom
import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { URL_CHECK_DELAY_MS, useWorkspaceUrlCheck } from "./use-workspace-url-check";

/** The service answers each name after the delay the test gives it. */
function answerNames(delays: Record<string, number>) {
  const asked: string[] = [];
  vi.stubGlobal(
    "fetch",
    vi.fn(async (_url: string, init: RequestInit) => {
      const name = (JSON.parse(String(init.body)) as { orgName: string }).orgName;
      asked.push(name);
      await new Promise((done) => setTimeout(done, delays[name] ?? 0));
      const body = { valid: true, available: name !== "Taken Co", slug: name.toLowerCase().replace(/\W+/g, "-"), message: `about ${name}` };
      return new Response(JSON.stringify(body), { status: 200 });
    }),
  );
  return asked;
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

const settle = async (ms: number) => {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
};

describe("workspace URL check", () => {
  it.each([
    ["blank", "   "],
    ["one character", "A"],
    ["51 characters", "x".repeat(51)],
  ])("sends nothing for a %s name", async (_, name) => {
    const asked = answerNames({});
    const { result } = renderHook(() => useWorkspaceUrlCheck(name, true));
    await settle(1000);
    expect(asked).toEqual([]);
    expect(result.current.state.hasChecked).toBe(false);
  });

  it("checks 350 ms after the last edit; a faster edit cancels the first timer", async () => {
    const asked = answerNames({});
    const { result, rerender } = renderHook(({ name }) => useWorkspaceUrlCheck(name, true), { initialProps: { name: "Acme" } });
    await settle(URL_CHECK_DELAY_MS - 50);
    rerender({ name: "Acme Labs" });
    await settle(URL_CHECK_DELAY_MS - 1);
    expect(asked).toEqual([]);
    await settle(1);
    expect(asked).toEqual(["Acme Labs"]);
    await settle(1);
    expect(result.current.state).toMatchObject({ isAvailable: true, message: "about Acme Labs", slug: "acme-labs" });
  });

  it("shows only the later of two overlapping checks", async () => {
    answerNames({ "Slow Co": 500, "Taken Co": 10 });
    const { result, rerender } = renderHook(({ name }) => useWorkspaceUrlCheck(name, true), { initialProps: { name: "Slow Co" } });
    await settle(URL_CHECK_DELAY_MS + 1); // the first check is on its way
    rerender({ name: "Taken Co" });
    await settle(URL_CHECK_DELAY_MS + 20);
    expect(result.current.state).toMatchObject({ isAvailable: false, message: "about Taken Co" });
    await settle(600); // the first answer arrives late and is dropped
    expect(result.current.state).toMatchObject({ isAvailable: false, message: "about Taken Co" });
  });

  it("a failed request leaves availability unset with its message and does not block", async () => {
    vi.stubGlobal("fetch", vi.fn(async () => Promise.reject(new TypeError("offline"))));
    const { result } = renderHook(() => useWorkspaceUrlCheck("Acme", true));
    let answer: unknown = "pending";
    await act(async () => {
      answer = await result.current.checkNow();
    });
    expect(answer).toBeNull();
    expect(result.current.state).toMatchObject({ isAvailable: undefined, message: "We could not check workspace URL availability right now." });
  });
});
