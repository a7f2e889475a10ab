/**
 * App integrations in Chromium against the real service with its development
 * stand-ins: the demo member connects GitHub through the stand-in consent
 * page, routes its events to #general, and sees an injected push arrive in
 * the open channel live; a declined Trello consent shows Trello's own text;
 * removing the connection takes its routes with it.
 */
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { launchChromium, type LaunchedBrowser } from "./support/browser";
import { apiSignIn, channelId, DEMO, openChannel, sessionWindow, type ApiSession } from "./support/chat-session";
import { startE2eService, type E2eService } from "./support/service";

/** The page and the service share two busy cores with other suites: give live updates time. */
const SLOW = { timeout: 15_000, interval: 100 };

interface Installation {
  id: string;
  provider: string;
  subscriptions: { id: string; routeId?: string; channelId: string; externalResourceId: string; events: string[] }[];
}

let service: E2eService;
let browser: LaunchedBrowser;
let demo: ApiSession;
let page: Page;
let general = "";
const pageErrors: string[] = [];

async function installations(provider: string): Promise<Installation[]> {
  const { installations: list } = await service.api<{ installations: Installation[] }>("/chat/apps/installations", { token: demo.token });
  return list.filter((i) => i.provider === provider);
}

/** Waits until the page shows `text`; a timeout names the address and what the page shows instead. */
async function shows(text: string): Promise<void> {
  try {
    await page.getByText(text).first().waitFor(SLOW);
  } catch {
    const shown = await page.locator("body").innerText().catch(() => "");
    throw new Error(`the page at ${page.url()} does not show "${text}"; it shows:\n${shown.slice(0, 1200)}`);
  }
}

async function openApps(): Promise<void> {
  await page.goto(`${service.uiUrl}/?view=apps`);
  await page.getByRole("heading", { name: "Apps", exact: true }).waitFor();
}

beforeAll(async () => {
  service = await startE2eService();
  browser = await launchChromium();
  demo = await apiSignIn(service, DEMO);
  general = await channelId(service, demo, "general");
  page = await sessionWindow(browser.context, service, demo, { width: 1400, height: 950 }, pageErrors);
});

afterAll(async () => {
  await browser?.close();
  await service?.stop();
  expect(pageErrors).toEqual([]);
});

describe("app integrations", () => {
  it("connects GitHub through its consent page and comes back to a ready connection", async () => {
    await openApps();
    const card = page.locator('[data-app-card="github"]');
    await expect.poll(() => card.textContent(), SLOW).toContain("No GitHub connections");
    await card.getByRole("button", { name: "Connect GitHub" }).click();

    await page.waitForURL((url) => url.pathname.startsWith("/dev/apps/github/consent"));
    await page.getByRole("button", { name: "Approve" }).click();

    await shows("GitHub connection is ready. Create a route next.");
    const address = new URL(page.url());
    expect(address.searchParams.get("view")).toBe("apps");
    for (const used of ["installation_id", "setup_action", "state"]) expect(address.searchParams.has(used)).toBe(false);
    expect(await page.evaluate(() => sessionStorage.getItem("orbisk.github.installState"))).toBeNull();
    expect(await page.getByRole("tab", { name: /Connections/ }).getAttribute("aria-selected")).toBe("true");
    expect(await installations("github")).toHaveLength(1);
  });

  it("routes the connection's events to #general and shows a pushed event there live", async () => {
    await page.getByRole("button", { name: "Add new route" }).click();
    await page.getByLabel("Destination channel").selectOption({ label: "#general" });
    const editor = page.locator('[data-route-editor="github"]');
    // Every repository and every event starts selected.
    await expect.poll(() => editor.getByRole("checkbox", { name: "All" }).isChecked(), SLOW).toBe(true);
    await editor.getByRole("checkbox", { name: "Issues" }).uncheck();
    await editor.getByRole("button", { name: "Save route" }).click();
    await shows("GitHub route saved.");
    await page.locator('[data-route-row="general"]').getByText("Selected route").waitFor(SLOW);

    const [connection] = await installations("github");
    expect(connection?.subscriptions.length).toBeGreaterThan(0);
    const routed = connection?.subscriptions ?? [];
    expect(new Set(routed.map((s) => s.channelId))).toEqual(new Set([general]));
    expect(routed.every((s) => s.events.join() === "push,pull_request")).toBe(true);

    await openChannel(page, service, general);
    const title = `Fix the flaky build ${Date.now()}`;
    const delivered = await service.api<{ delivered: { channelId: string }[] }>("/dev/apps/github/events", {
      token: demo.token,
      body: { installationId: connection?.id, resourceId: routed[0]?.externalResourceId, event: "push", title },
    });
    expect(delivered.delivered.map((d) => d.channelId)).toEqual([general]);
    const row = page.locator('[role="log"] [data-row]').filter({ hasText: title });
    await row.waitFor(SLOW);
    expect(await row.textContent()).toContain("GitHub");
  });

  it("a declined Trello consent shows Trello's text and leaves no state behind", async () => {
    await openApps();
    await page.locator('[data-app-card="trello"]').getByRole("button", { name: "Connect Trello" }).click();
    await page.waitForURL((url) => url.pathname.startsWith("/dev/apps/trello/consent"));
    await page.getByRole("button", { name: "Deny" }).click();

    await shows("Token request rejected");
    expect(await page.getByRole("alert").filter({ hasText: "Token request rejected" }).count()).toBe(1);
    const address = new URL(page.url());
    expect(address.searchParams.has("trelloState")).toBe(false);
    expect(address.hash).toBe("");
    expect(await page.evaluate(() => sessionStorage.getItem("orbisk.trello.installState"))).toBeNull();
    expect(await installations("trello")).toHaveLength(0);
  });

  it("removing the connection after confirmation takes its routes with it", async () => {
    await openApps();
    const [connection] = await installations("github");
    const card = page.locator('[data-app-card="github"]');
    await card.getByRole("button", { name: /^Remove / }).click();
    const dialog = page.getByRole("dialog");
    await dialog.getByText("This removes the private connection, its tokens, and 1 route.", { exact: false }).waitFor();
    await dialog.getByRole("button", { name: "Remove connection" }).click();
    await shows("GitHub connection removed.");
    await expect.poll(() => card.textContent(), SLOW).toContain("No GitHub connections");

    expect(await installations("github")).toHaveLength(0);
    // The route is gone with it: an event of the old connection reaches no channel.
    const injected = await service
      .api<{ delivered: unknown[] }>("/dev/apps/github/events", {
        token: demo.token,
        body: { installationId: connection?.id, resourceId: connection?.subscriptions[0]?.externalResourceId, event: "push" },
      })
      .then((answer) => answer.delivered.length, (error: Error) => error.message);
    expect(injected === 0 || String(injected).includes("404")).toBe(true);
  });
});
