// @vitest-environment jsdom
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { afterEach, describe, expect, it, vi } from "vitest";
import { cleanup, render, screen } from "@testing-library/react";
import { createMemoryHistory, createRootRoute, createRoute, createRouter, RouterProvider } from "@tanstack/react-router";
import { RootLayout } from "./root-layout";
import { FIRST_SCREEN_MARK, markFirstScreenPainted, START_SPLASH_ELEMENT_ID, type FrameClock } from "./start-splash";

const page = readFileSync(resolve(__dirname, "../index.html"), "utf8");
const body = /<body>([\s\S]*)<\/body>/.exec(page)?.[1] ?? "";
const themeScript = [...page.matchAll(/<script>([\s\S]*?)<\/script>/g)].map((match) => match[1] ?? "").find((script) => script.includes('"theme"')) ?? "";

afterEach(() => {
  cleanup();
  localStorage.clear();
  document.body.replaceChildren();
  document.documentElement.className = "";
  document.documentElement.style.colorScheme = "";
  performance.clearMarks();
});

describe("the start page", () => {
  it("shows the splash before the interface's root", () => {
    document.body.innerHTML = body;
    const splash = document.getElementById(START_SPLASH_ELEMENT_ID);
    expect(splash?.textContent?.trim()).toBe("Orbisk");
    expect(splash?.querySelector("svg")).not.toBeNull();
    expect(splash?.compareDocumentPosition(document.getElementById("root") as Node)).toBe(Node.DOCUMENT_POSITION_FOLLOWING);
  });

  it.each([
    ["nothing stored", null, true],
    ["dark stored", "dark", true],
    ["light stored", "light", false],
  ])("applies the colour scheme before the first paint: %s", (_name, stored, dark) => {
    if (stored !== null) localStorage.setItem("theme", stored);
    document.documentElement.classList.toggle("dark", !dark);
    new Function(themeScript)();
    expect(document.documentElement.classList.contains("dark")).toBe(dark);
    expect(document.documentElement.style.colorScheme).toBe(dark ? "dark" : "light");
  });

  it("keeps the default dark scheme when storage cannot be read", () => {
    const getItem = vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("storage is disabled");
    });
    new Function(themeScript)();
    expect(getItem).toHaveBeenCalled();
    expect(document.documentElement.classList.contains("dark")).toBe(true);
  });
});

describe("the first screen", () => {
  it("takes the splash's place when it is in the page, and is marked painted after the next frame", async () => {
    document.body.innerHTML = body;
    const rootRoute = createRootRoute({ component: RootLayout });
    const signIn = createRoute({ getParentRoute: () => rootRoute, path: "/login", component: () => <h1>Welcome back</h1> });
    const router = createRouter({ routeTree: rootRoute.addChildren([signIn]), history: createMemoryHistory({ initialEntries: ["/login"] }) });
    expect(document.getElementById(START_SPLASH_ELEMENT_ID)).not.toBeNull();
    render(<RouterProvider router={router} />, { container: document.getElementById("root") as HTMLElement });
    await screen.findByText("Welcome back");
    expect(document.getElementById(START_SPLASH_ELEMENT_ID)).toBeNull();
    await vi.waitFor(() => expect(performance.getEntriesByName(FIRST_SCREEN_MARK)).toHaveLength(1));
  });

  it("marks the paint in the first task after the next frame, not before", () => {
    const steps: string[] = [];
    const frames: (() => void)[] = [];
    const tasks: (() => void)[] = [];
    const clock: FrameClock = {
      beforeNextFrame: (run) => frames.push(run),
      nextTask: (run) => tasks.push(run),
      mark: (name) => steps.push(name),
    };
    markFirstScreenPainted(clock);
    expect(steps).toEqual([]);
    frames.shift()?.();
    expect(steps).toEqual([]);
    tasks.shift()?.();
    expect(steps).toEqual([FIRST_SCREEN_MARK]);
  });
});
