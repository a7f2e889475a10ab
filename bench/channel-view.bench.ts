/**
 * Figures of the channel view in the real browser against the real service,
 * each the median of several runs (RUNS, default 5):
 *
 * - channel switch, click to rows mounted: into a cached channel of 200
 *   messages (the view mounts its newest 50 rows; older ones mount as the user
 *   scrolls up), and into a channel opened for the first time (its first page);
 * - a burst of 1,000 messages posted by another member within one second into
 *   the open channel: the longest main-thread task (PerformanceObserver,
 *   "longtask") and the time until all 1,000 rows show, in order;
 * - a channel with 5,000 loaded messages: the switch into it and the page's
 *   JS heap after a collection.
 */
import { afterAll, beforeAll, it } from "vitest";
import type { Page } from "playwright-core";
import { createChannel } from "../tests/e2e/support/chat-session";
import {
  clickUntilRows,
  inBatches,
  medianAndRuns,
  ms,
  observeLongTasks,
  postQuickly,
  RUNS,
  startChatBench,
  takeLongTasks,
  type ChatBench,
} from "./chat-figures";

const BURST = 1_000;
const LARGE = 5_000;

let bench: ChatBench;
let page: Page;

function postOne(channel: string, text: string): Promise<void> {
  return postQuickly(bench.service, bench.sam, `/chat/channels/${channel}/messages`, { text });
}

/** Posts `count` messages, 8 requests at a time (order within a batch is not kept). */
function fill(channel: string, count: number): Promise<void> {
  return inBatches(count, 8, (n) => postOne(channel, `<p>Filler message ${n} with a few words, like a real one</p>`));
}

const rowCount = (channel: string) =>
  page.evaluate((id) => document.querySelectorAll(`[data-chat-area="${id}"] [role="log"] [data-row]`).length, channel);

/** Milliseconds from the click on the channel's sidebar row until `rows` rows are in the document. */
function switchTo(channel: string, rows: number): Promise<number> {
  return clickUntilRows(page, `button[data-channel-id="${channel}"]`, `[data-chat-area="${channel}"] [role="log"] [data-row]`, rows);
}

/** Scrolls to the top until the channel holds `rows` rows (every older page loaded). */
async function loadAll(channel: string, rows: number): Promise<void> {
  while ((await rowCount(channel)) < rows) {
    const before = await rowCount(channel);
    await page.locator("[data-timeline-scroll]").evaluate((el) => el.scrollTo({ top: 0 }));
    await page.waitForFunction(
      ([id, n]) => document.querySelectorAll(`[data-chat-area="${id}"] [role="log"] [data-row]`).length > (n as number),
      [channel, before] as const,
      { timeout: 30_000 },
    );
  }
}

beforeAll(async () => {
  bench = await startChatBench();
}, 120_000);

afterAll(async () => {
  await bench?.stop();
});

it("prints the channel view's figures", async () => {
  const stamp = Date.now();
  const cached = await createChannel(bench.service, bench.sam, `bench-cached-${stamp}`);
  const other = await createChannel(bench.service, bench.sam, `bench-other-${stamp}`);
  const burst = await createChannel(bench.service, bench.sam, `bench-burst-${stamp}`);
  const large = await createChannel(bench.service, bench.sam, `bench-large-${stamp}`);
  const fresh: string[] = [];
  for (let i = 0; i < RUNS; i += 1) fresh.push(await createChannel(bench.service, bench.sam, `bench-fresh-${i}-${stamp}`));
  await fill(cached, 200);
  await fill(other, 60);
  for (const channel of fresh) await fill(channel, 200);
  await fill(large, LARGE);

  page = await bench.openDemoWindow(other);
  await page.locator(`button[data-channel-id="${cached}"]`).waitFor();

  // Cached: 200 messages loaded once, then switched into from another channel.
  await switchTo(cached, 50);
  await loadAll(cached, 200);
  const cachedTimes: number[] = [];
  for (let i = 0; i < RUNS; i += 1) {
    await switchTo(other, 50);
    cachedTimes.push(await switchTo(cached, 50));
  }
  // Fresh: a channel never opened since sign-in, until its first page shows.
  const freshTimes: number[] = [];
  for (const channel of fresh) {
    await switchTo(other, 50);
    freshTimes.push(await switchTo(channel, 50));
  }

  // Burst: 1,000 messages within a second from the other member.
  await switchTo(burst, 0);
  await observeLongTasks(page);
  const burstStart = Date.now();
  // Eight keep-alive posters share the messages, each paced to finish within the second.
  let next = 0;
  await Promise.all(
    Array.from({ length: 8 }, async () => {
      while (next < BURST) {
        const n = ++next;
        const due = burstStart + (n * 1000) / BURST;
        if (due > Date.now()) await new Promise((r) => setTimeout(r, due - Date.now()));
        await postOne(burst, `<p>Burst ${n}</p>`);
      }
    }),
  );
  const postedIn = Date.now() - burstStart;
  await page.waitForFunction(
    ([id, n]) => document.querySelectorAll(`[data-chat-area="${id}"] [role="log"] [data-row]`).length >= (n as number),
    [burst, BURST] as const,
    { timeout: 120_000, polling: 50 },
  );
  const allShownIn = Date.now() - burstStart;
  const longTasks = await takeLongTasks(page);
  const shownOrder = await page.evaluate((id) => {
    const rows = [...document.querySelectorAll(`[data-chat-area="${id}"] [role="log"] [data-row]`)];
    return rows.map((row) => Number(/Burst (\d+)/.exec(row.textContent ?? "")?.[1] ?? -1));
  }, burst);
  const ids = await page.evaluate((id) => {
    const rows = [...document.querySelectorAll(`[data-chat-area="${id}"] [role="log"] [data-row]`)];
    return rows.map((row) => Number(row.getAttribute("data-row")));
  }, burst);
  const inIdOrder = ids.every((id, i) => i === 0 || id > (ids[i - 1] as number));
  const complete = new Set(shownOrder).size === BURST && !shownOrder.includes(-1);

  // Large: 5,000 messages loaded by paging back, then switched into.
  await switchTo(large, 50);
  const pagingStart = Date.now();
  await loadAll(large, LARGE);
  const pagedIn = Date.now() - pagingStart;
  const largeTimes: number[] = [];
  for (let i = 0; i < RUNS; i += 1) {
    await switchTo(other, 50);
    largeTimes.push(await switchTo(large, 50));
  }
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("HeapProfiler.collectGarbage");
  const heap = (await cdp.send("Runtime.getHeapUsage")) as { usedSize: number; totalSize: number };
  const domNodes = await page.evaluate(() => document.getElementsByTagName("*").length);

  const lines = [
    `channel view, Chromium against orbisk-service on loopback, median of ${RUNS} runs`,
    `  switch to a cached channel of 200 messages (click to its newest 50 rows mounted): ${medianAndRuns(cachedTimes)}`,
    `  switch to a fresh channel (click to its first page of 50 rows mounted):         ${medianAndRuns(freshTimes)}`,
    `  burst of ${BURST} messages posted in ${postedIn} ms: all shown after ${allShownIn} ms; in order: ${inIdOrder}; all ${BURST} present once: ${complete}`,
    `    long tasks (> 50 ms) during the burst: ${longTasks.length}, longest ${ms(Math.max(0, ...longTasks))}`,
    `  channel of ${LARGE} loaded messages (paged in over ${pagedIn} ms): switch into it (newest 50 rows mounted) ${medianAndRuns(largeTimes)}`,
    `    JS heap after a collection: ${(heap.usedSize / 1048576).toFixed(1)} MiB used of ${(heap.totalSize / 1048576).toFixed(1)} MiB; DOM elements: ${domNodes}`,
  ];
  console.log(lines.join("\n"));
});
