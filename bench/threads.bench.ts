/**
 * Figures of the thread panel in the real browser against the real service,
 * each the median of several runs (RUNS, default 5), for threads of 500
 * replies:
 *
 * - opening a thread never opened before: click on "View thread" until the
 *   newest page of replies (100 rows) is mounted in the panel;
 * - opening it again with all 500 replies loaded (cached): click until its
 *   newest 100 rows are mounted (older ones mount on "Load earlier replies");
 * - mounting all 500 cached rows, one "Load earlier replies" click at a time.
 */
import { afterAll, beforeAll, it } from "vitest";
import type { Page } from "playwright-core";
import { launchChromium, type LaunchedBrowser } from "../tests/e2e/support/browser";
import { startE2eService, type E2eService } from "../tests/e2e/support/service";
import { apiSignIn, createChannel, DEMO, post, SAM, signInPage, type ApiSession } from "../tests/e2e/support/chat-session";

const RUNS = Number(process.env.RUNS ?? 5);
const REPLIES = 500;
const PAGE = 100;

let service: E2eService;
let browser: LaunchedBrowser;
let page: Page;
let sam: ApiSession;

const median = (values: number[]) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? (sorted[mid] as number) : ((sorted[mid - 1] as number) + (sorted[mid] as number)) / 2;
};
const ms = (value: number) => `${value.toFixed(1)} ms`;

async function reply(channel: string, parent: number, text: string): Promise<void> {
  const response = await fetch(`${service.apiUrl}/chat/channels/${channel}/threads`, {
    method: "POST",
    headers: { Authorization: `Bearer ${sam.token}`, "Content-Type": "application/json" },
    body: JSON.stringify({ parentMessageId: parent, text }),
  });
  if (!response.ok) throw new Error(`reply answered ${response.status}`);
  await response.arrayBuffer();
}

async function fillThread(channel: string, parent: number): Promise<void> {
  for (let start = 0; start < REPLIES; start += 8) {
    await Promise.all(
      Array.from({ length: Math.min(8, REPLIES - start) }, (_, i) =>
        reply(channel, parent, `<p>Reply ${start + i + 1} with a few words, like a real one</p>`),
      ),
    );
  }
}

const replyRows = () => page.evaluate(() => document.querySelectorAll("[data-thread-panel] [data-reply-id]").length);

/** Milliseconds from the click on the parent's "View thread" until `rows` reply rows are in the panel. */
async function openThread(parent: number, rows: number): Promise<number> {
  await page.evaluate((wanted) => {
    const w = window as unknown as { __open?: Promise<number> };
    w.__open = new Promise<number>((resolve) => {
      let start = 0;
      const done = () => document.querySelectorAll("[data-thread-panel] [data-reply-id]").length >= wanted;
      const observer = new MutationObserver(() => {
        if (start && done()) {
          observer.disconnect();
          resolve(performance.now() - start);
        }
      });
      document.addEventListener("click", () => (start = performance.now()), { capture: true, once: true });
      observer.observe(document.body, { childList: true, subtree: true });
    });
  }, rows);
  await page.click(`[data-row="${parent}"] [data-thread-summary]`);
  return page.evaluate(() => (window as unknown as { __open: Promise<number> }).__open);
}

async function closeThread(): Promise<void> {
  await page.getByRole("button", { name: "Close thread" }).click();
  await page.waitForFunction(() => !document.querySelector("[data-thread-panel]"));
}

beforeAll(async () => {
  service = await startE2eService();
  sam = await apiSignIn(service, SAM);
}, 120_000);

afterAll(async () => {
  await browser?.close();
  await service?.stop();
});

it("prints the thread panel's figures", async () => {
  const channel = await createChannel(service, sam, `bench-threads-${Date.now()}`);
  const parents: number[] = [];
  for (let i = 0; i < RUNS; i += 1) {
    const parent = (await post(service, sam, channel, `<p>Thread ${i + 1}</p>`)).id;
    await fillThread(channel, parent);
    parents.push(parent);
  }

  browser = await launchChromium();
  page = await signInPage(browser.context, service, DEMO);
  await page.goto(`${service.uiUrl}/?channelId=${channel}`);
  for (const parent of parents) await page.locator(`[data-row="${parent}"] [data-thread-summary]`).waitFor();

  const freshTimes: number[] = [];
  for (const parent of parents) {
    freshTimes.push(await openThread(parent, PAGE));
    await closeThread();
  }

  // Every reply of the first thread loaded by paging back, then the thread opened again from the cache.
  await openThread(parents[0] as number, PAGE);
  while ((await replyRows()) < REPLIES) {
    const before = await replyRows();
    await page.getByRole("button", { name: "Load earlier replies" }).click();
    await page.waitForFunction((n) => document.querySelectorAll("[data-thread-panel] [data-reply-id]").length > n, before);
  }
  await closeThread();
  const cachedTimes: number[] = [];
  for (let i = 0; i < RUNS; i += 1) {
    cachedTimes.push(await openThread(parents[0] as number, PAGE));
    await closeThread();
  }
  await openThread(parents[0] as number, PAGE);
  const revealStart = Date.now();
  while ((await replyRows()) < REPLIES) {
    const before = await replyRows();
    await page.getByRole("button", { name: "Load earlier replies" }).click();
    await page.waitForFunction((n) => document.querySelectorAll("[data-thread-panel] [data-reply-id]").length > n, before);
  }
  const revealedIn = Date.now() - revealStart;

  console.log(
    [
      `thread panel, Chromium against orbisk-service on loopback, threads of ${REPLIES} replies, median of ${RUNS} runs`,
      `  open a thread for the first time (click to its newest ${PAGE} reply rows mounted): ${ms(median(freshTimes))}   [${freshTimes.map((t) => t.toFixed(0)).join(", ")}]`,
      `  open it again with all ${REPLIES} replies cached (click to its newest ${PAGE} rows mounted): ${ms(median(cachedTimes))}   [${cachedTimes.map((t) => t.toFixed(0)).join(", ")}]`,
      `  mount the other ${REPLIES - PAGE} cached rows by "Load earlier replies" (4 clicks, driver round trips included): ${revealedIn} ms`,
    ].join("\n"),
  );
});
