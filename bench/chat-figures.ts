/**
 * What the chat benchmarks in Chromium share: the real service with Sam signed
 * in to its API (Sam fills the channels), the demo user's window signed in
 * through the sign-in screen, posting on a kept-alive connection, the time
 * from a click until rows are mounted, and medians.
 */
import type { Page } from "playwright-core";
import { launchChromium, type LaunchedBrowser } from "../tests/e2e/support/browser";
import { apiSignIn, DEMO, SAM, signInPage, type ApiSession } from "../tests/e2e/support/chat-session";
import { startE2eService, type E2eService } from "../tests/e2e/support/service";

export const RUNS = Number(process.env.RUNS ?? 5);

export const median = (values: number[]): number => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? (sorted[mid] as number) : ((sorted[mid - 1] as number) + (sorted[mid] as number)) / 2;
};
export const ms = (value: number): string => `${value.toFixed(1)} ms`;
/** The median and every run, as the figures print them. */
export const medianAndRuns = (times: number[]): string => `${ms(median(times))}   [${times.map((t) => t.toFixed(0)).join(", ")}]`;

export interface ChatBench {
  service: E2eService;
  /** Sam on the API. */
  sam: ApiSession;
  /** A Chromium with the demo user signed in through the sign-in screen, open at the channel when one is named. */
  openDemoWindow(channel?: string): Promise<Page>;
  stop(): Promise<void>;
}

export async function startChatBench(): Promise<ChatBench> {
  const service = await startE2eService();
  let browser: LaunchedBrowser | undefined;
  try {
    const sam = await apiSignIn(service, SAM);
    return {
      service,
      sam,
      async openDemoWindow(channel) {
        browser = await launchChromium();
        const page = await signInPage(browser.context, service, DEMO);
        if (channel !== undefined) await page.goto(`${service.uiUrl}/?channelId=${channel}`);
        return page;
      },
      async stop() {
        await browser?.close();
        await service.stop();
      },
    };
  } catch (error) {
    await service.stop();
    throw error;
  }
}

/**
 * POSTs as the member with fetch's kept-alive connections and reads only the
 * status: the benchmarks post thousands of messages and skip decoding answers.
 */
export async function postQuickly(service: E2eService, session: ApiSession, path: string, body: unknown): Promise<void> {
  const response = await fetch(`${service.apiUrl}${path}`, {
    method: "POST",
    headers: { Authorization: `Bearer ${session.token}`, "Content-Type": "application/json" },
    body: JSON.stringify(body),
  });
  if (!response.ok) throw new Error(`POST ${path} answered ${response.status}`);
  await response.arrayBuffer();
}

/** Calls `send` for 1..count, `parallel` at a time (order within a batch is not kept). */
export async function inBatches(count: number, parallel: number, send: (n: number) => Promise<void>): Promise<void> {
  for (let start = 0; start < count; start += parallel) {
    await Promise.all(Array.from({ length: Math.min(parallel, count - start) }, (_, i) => send(start + i + 1)));
  }
}

/**
 * Milliseconds from a click on `clickSelector` until `rowsSelector` matches at
 * least `wanted` elements, measured in the page (a MutationObserver started
 * before the click).
 */
export async function clickUntilRows(page: Page, clickSelector: string, rowsSelector: string, wanted: number): Promise<number> {
  await page.evaluate(
    ([selector, count]) => {
      const w = window as unknown as { __clickToRows?: Promise<number> };
      w.__clickToRows = new Promise<number>((resolve) => {
        let start = 0;
        const done = () => document.querySelectorAll(selector as string).length >= (count as number);
        const observer = new MutationObserver(() => {
          if (start && done()) {
            observer.disconnect();
            resolve(performance.now() - start);
          }
        });
        document.addEventListener("click", () => (start = performance.now()), { capture: true, once: true });
        observer.observe(document.body, { childList: true, subtree: true });
      });
    },
    [rowsSelector, wanted] as const,
  );
  await page.click(clickSelector);
  return page.evaluate(() => (window as unknown as { __clickToRows: Promise<number> }).__clickToRows);
}

/** Starts recording the page's long main-thread tasks (PerformanceObserver "longtask"). */
export async function observeLongTasks(page: Page): Promise<void> {
  await page.evaluate(() => {
    const w = window as unknown as { __longTasks: number[] };
    w.__longTasks = [];
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) w.__longTasks.push(entry.duration);
    }).observe({ type: "longtask" });
  });
}

/** The durations of the long tasks recorded since the last call (or since observeLongTasks). */
export function takeLongTasks(page: Page): Promise<number[]> {
  return page.evaluate(() => (window as unknown as { __longTasks: number[] }).__longTasks.splice(0));
}
