/**
 * Hostile message texts rendered by the real timeline in Chromium: no script
 * runs, no handler fires, nothing dangerous reaches the page and every message
 * stays readable, whether it was stored before the channel opened or arrived
 * live over the socket.
 */
import { afterAll, beforeAll, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { launchChromium, type LaunchedBrowser } from "./support/browser";
import { apiSignIn, createChannel, DEMO, openChannel, post, signInPage, type ApiSession } from "./support/chat-session";
import { startE2eService, type E2eService } from "./support/service";
import { AUDIT_SCRIPT, POKE_SCRIPT, TRAP_SCRIPT, XSS_PAYLOADS } from "./messaging-rendering-xss-payloads";

interface Audit {
  hits: unknown[];
  forbidden: string[];
  handlers: string[];
  badLinks: string[];
  missing: string[];
  href: string;
}

let service: E2eService;
let browser: LaunchedBrowser;
let page: Page;
let api: ApiSession;
const pageErrors: string[] = [];

const run = <T>(body: string, arg?: unknown) =>
  page.evaluate(([source, value]) => new Function(source as string)(value) as T, [body, arg] as const) as Promise<T>;

beforeAll(async () => {
  service = await startE2eService();
  browser = await launchChromium();
  await browser.context.addInitScript(TRAP_SCRIPT);
  page = await signInPage(browser.context, service, DEMO);
  page.on("pageerror", (error) => pageErrors.push(error.message));
  page.on("dialog", (dialog) => void dialog.dismiss());
  api = await apiSignIn(service, DEMO);
}, 90_000);

afterAll(async () => {
  await browser?.close();
  await service?.stop();
});

it("renders every payload as harmless, readable text", async () => {
  const channel = await createChannel(service, api, `xss-${Date.now()}`);
  const half = Math.ceil(XSS_PAYLOADS.length / 2);
  // The first half is stored before the channel opens (bootstrap), the rest arrives live.
  for (const payload of XSS_PAYLOADS.slice(0, half)) await post(service, api, channel, payload.text);
  await openChannel(page, service, channel);
  for (const payload of XSS_PAYLOADS.slice(half)) await post(service, api, channel, payload.text);

  const markers = XSS_PAYLOADS.map((payload) => payload.marker);
  await expect.poll(async () => (await run<Audit>(AUDIT_SCRIPT, markers)).missing, { timeout: 20_000 }).toEqual([]);
  // One row per message: no payload broke its row or swallowed another.
  expect(await page.locator('[role="log"] [data-row]').count()).toBe(XSS_PAYLOADS.length);

  await run(POKE_SCRIPT);
  await page.locator('[role="log"] .mention').first().hover();
  // Anything that did run would have called the trap by the time a round trip to the page settles.
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0))));
  const audit = await run<Audit>(AUDIT_SCRIPT, markers);
  expect(audit).toEqual({ hits: [], forbidden: [], handlers: [], badLinks: [], missing: [], href: audit.href });
  expect(new URL(audit.href).searchParams.get("channelId")).toBe(channel);
  expect(pageErrors).toEqual([]);

  // The trap works: a script the page does run is recorded (the probe can fail).
  await run("window.__xssHit('probe'); return true;");
  expect((await run<Audit>(AUDIT_SCRIPT, markers)).hits).toEqual(["probe"]);
}, 120_000);
