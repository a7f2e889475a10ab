// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, render, screen } from "@testing-library/react";
import { LoadingScreen } from "./loading-screen";
import { scheduleSplashRemoval } from "./splash";

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  localStorage.clear();
  document.body.replaceChildren();
});

describe("start-up splash", () => {
  it.each([
    ["with a stored switch record", true],
    ["without one", false],
  ])("%s: removes the record after 100 ms and hides the splash 300 ms later", (_name, stored) => {
    if (stored) localStorage.setItem("orgSwitching", JSON.stringify({ orgName: "Acme" }));
    const splash = document.createElement("div");
    splash.id = "org-switch-splash";
    document.body.appendChild(splash);

    scheduleSplashRemoval();
    vi.advanceTimersByTime(99);
    expect(localStorage.getItem("orgSwitching") !== null).toBe(stored);
    vi.advanceTimersByTime(1);
    expect(localStorage.getItem("orgSwitching")).toBeNull();
    vi.advanceTimersByTime(299);
    expect(splash.style.display).toBe("");
    vi.advanceTimersByTime(1);
    expect(splash.style.display).toBe(stored ? "none" : "");
  });
});

describe("loading screen", () => {
  it("advances a step every 1.1 s and stops at the last", () => {
    render(<LoadingScreen />);
    const counter = () => screen.getByText(/^\d\/3$/).textContent;
    const current = () => screen.getByRole("listitem", { current: "step" }).textContent;
    expect(counter()).toBe("1/3");
    expect(current()).toContain("Checking workspace access");
    act(() => vi.advanceTimersByTime(1_100));
    expect(counter()).toBe("2/3");
    expect(current()).toContain("Setting up your account");
    act(() => vi.advanceTimersByTime(1_100));
    expect(counter()).toBe("3/3");
    act(() => vi.advanceTimersByTime(10_000));
    expect(counter()).toBe("3/3");
    expect(current()).toContain("Finalising things");
    expect(screen.getByRole("progressbar").firstElementChild).toHaveStyle({ width: "100%" });
  });
});
