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
import { createChannel, post } from "../tests/e2e/support/chat-session";
import { clickUntilRows, inBatches, medianAndRuns, postQuickly, RUNS, startChatBench, type ChatBench } from "./chat-figures";

const REPLIES = 500;
const PAGE = 100;

let bench: ChatBench;
let page: Page;

async function fillThread(channel: string, parent: number): Promise<void> {
  await inBatches(REPLIES, 8, (n) =>
    postQuickly(bench.service, bench.sam, `/chat/channels/${channel}/threads`, {
      parentMessageId: parent,
      text: `<p>Reply ${n} with a few words, like a real one</p>`,
    }),
  );
}

const replyRows = () => page.evaluate(() => document.querySelectorAll("[data-thread-panel] [data-reply-id]").length);

/** Milliseconds from the click on the parent's "View thread" until `rows` reply rows are in the panel. */
function openThread(parent: number, rows: number): Promise<number> {
  return clickUntilRows(page, `[data-row="${parent}"] [data-thread-summary]`, "[data-thread-panel] [data-reply-id]", rows);
}

async function closeThread(): Promise<void> {
  await page.getByRole("button", { name: "Close thread" }).click();
  await page.waitForFunction(() => !document.querySelector("[data-thread-panel]"));
}

beforeAll(async () => {
  bench = await startChatBench();
}, 120_000);

afterAll(async () => {
  await bench?.stop();
});

it("prints the thread panel's figures", async () => {
  const channel = await createChannel(bench.service, bench.sam, `bench-threads-${Date.now()}`);
  const parents: number[] = [];
  for (let i = 0; i < RUNS; i += 1) {
    const parent = (await post(bench.service, bench.sam, channel, `<p>Thread ${i + 1}</p>`)).id;
    await fillThread(channel, parent);
    parents.push(parent);
  }

  page = await bench.openDemoWindow(channel);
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
      `  open a thread for the first time (click to its newest ${PAGE} reply rows mounted): ${medianAndRuns(freshTimes)}`,
      `  open it again with all ${REPLIES} replies cached (click to its newest ${PAGE} rows mounted): ${medianAndRuns(cachedTimes)}`,
      `  mount the other ${REPLIES - PAGE} cached rows by "Load earlier replies" (4 clicks, driver round trips included): ${revealedIn} ms`,
    ].join("\n"),
  );
});
