/**
 * Start-up in Chromium against the real service: the sign-in page needs only
 * the first chunk, and code that cannot be loaded (its files replaced by an
 * update while the window was open) shows an error with a reload action
 * instead of an empty window.
 */
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { launchChromium, type LaunchedBrowser } from "./support/browser";
import { apiSignIn, DEMO, sessionWindow, type ApiSession } from "./support/chat-session";
import { startE2eService, type E2eService } from "./support/service";

const workspaceChunk = /\/assets\/app-root-[\w-]+\.js$/;
const homeChunk = /\/assets\/home-[\w-]+\.js$/;

let service: E2eService;
let browser: LaunchedBrowser;
let session: ApiSession;
let page: Page | undefined;
let pageErrors: string[] = [];

beforeAll(async () => {
  service = await startE2eService();
  browser = await launchChromium();
  session = await apiSignIn(service, DEMO);
});
afterAll(async () => {
  await browser?.close();
  await service?.stop();
});
afterEach(async () => {
  await page?.close();
  page = undefined;
  expect(pageErrors).toEqual([]);
  pageErrors = [];
});

/** A window holding the demo session; requests for `chunk` fail until the returned function is called. */
async function windowWithFailingChunk(chunk: RegExp): Promise<{ page: Page; restore: () => Promise<void> }> {
  const opened = await sessionWindow(browser.context, service, session, { width: 1280, height: 860 }, pageErrors);
  await opened.route(chunk, (route) => route.abort("failed"));
  return { page: opened, restore: () => opened.unroute(chunk) };
}

describe("start-up", () => {
  it("shows the sign-in page while the workspace's code is held back", async () => {
    page = await browser.context.newPage();
    page.on("pageerror", (error) => pageErrors.push(error.message));
    const held: string[] = [];
    // Never answered: the sign-in page must not wait for it.
    await page.route(workspaceChunk, (route) => void held.push(route.request().url()));
    await page.goto(`${service.uiUrl}/login`);
    await page.evaluate(() => localStorage.clear());
    await page.goto(`${service.uiUrl}/login`);
    await page.getByLabel("Email address").waitFor();
    await expect.poll(() => held.length).toBeGreaterThan(0); // fetched after the first paint
    const painted = await page.evaluate(() => performance.getEntriesByName("first-contentful-paint").length);
    expect(painted).toBe(1);
    // The start splash gave way to the sign-in page, whose own paint is marked.
    expect(await page.locator("#start-splash").count()).toBe(0);
    await expect.poll(() => page?.evaluate(() => performance.getEntriesByName("orbisk:first-screen-painted").length)).toBe(1);
  });

  it("offers a reload when a view's code cannot be loaded, and the reload shows the view", async () => {
    const opened = await windowWithFailingChunk(homeChunk);
    page = opened.page;
    await page.goto(`${service.uiUrl}/?view=home`);
    const failure = page.getByTestId("chunk-load-failure");
    await failure.waitFor();
    expect(await failure.getByRole("alert").innerText()).toContain("This part of Orbisk could not be loaded");
    await page.getByTestId("workspace-shell").waitFor(); // the rest of the workspace stays usable
    await opened.restore();
    await failure.getByRole("button", { name: "Reload" }).click();
    await page.locator("#home-heading").waitFor();
    expect(await page.getByTestId("chunk-load-failure").count()).toBe(0);
  });

  it("offers a reload when the workspace's code cannot be loaded, and the reload opens the workspace", async () => {
    const opened = await windowWithFailingChunk(workspaceChunk);
    page = opened.page;
    await page.goto(`${service.uiUrl}/`);
    const failure = page.getByTestId("chunk-load-failure");
    await failure.waitFor();
    await opened.restore();
    await failure.getByRole("button", { name: "Reload" }).click();
    await page.getByTestId("workspace-shell").waitFor();
  });
});
