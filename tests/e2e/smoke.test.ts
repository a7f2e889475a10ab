import { existsSync } from "node:fs";
import { afterAll, beforeAll, expect, it } from "vitest";
import { launchChromium, type LaunchedBrowser } from "./support/browser";
import { serveFolder, type StaticServer } from "./support/static-server";

const UI_BUILD = "build/ui";
let browser: LaunchedBrowser;
let site: StaticServer;

beforeAll(async () => {
  if (!existsSync(`${UI_BUILD}/index.html`)) throw new Error(`${UI_BUILD} is missing: run "make ui" first`);
  site = await serveFolder(UI_BUILD);
  browser = await launchChromium();
});
afterAll(async () => {
  await browser?.close();
  await site?.close();
});

it("the built interface loads in Chromium, renders and prints its endpoint settings", async () => {
  const page = await browser.context.newPage();
  const logs: unknown[] = [];
  const pageErrors: Error[] = [];
  page.on("pageerror", (error) => pageErrors.push(error));
  page.on("console", async (message) => {
    for (const arg of message.args()) logs.push(await arg.jsonValue().catch(() => null));
  });
  await page.goto(`${site.url}/`);
  await page.locator("#root > *").first().waitFor();
  await expect.poll(() => logs.find((entry) => typeof entry === "object" && entry !== null && "CHAT_WS_URL" in entry)).toMatchObject({
    BASE_API_URL: "http://127.0.0.1:8787",
    CHAT_API_URL: "http://127.0.0.1:8787/chat",
    CHAT_WS_URL: "ws://127.0.0.1:8787/chat/ws",
  });
  expect(pageErrors).toEqual([]);
});
