/**
 * Debian's Chromium through playwright-core for the browser suites. Never a
 * downloaded browser: the machine's /usr/bin/chromium, headless, with the
 * background networking that the closed network would refuse turned off.
 *
 * Starting Chromium costs seconds; a browser context costs milliseconds and
 * shares nothing with another context (storage, cookies, cache, permissions,
 * network emulation are each its own). So one Chromium process is started on
 * the first launchChromium() and every launch opens a fresh context in it;
 * the process ends a moment after the last context is closed, unless a new
 * launch comes first (the next suite file of a run without isolation).
 */
import { chromium, type Browser, type BrowserContext } from "playwright-core";

export const CHROMIUM_PATH = process.env.ORBISK_CHROMIUM ?? "/usr/bin/chromium";

export interface LaunchedBrowser {
  browser: Browser;
  /** A context of its own: a person's browser, sharing no state with any other launch. */
  context: BrowserContext;
  close(): Promise<void>;
}

let shared: Promise<Browser> | undefined;
let openContexts = 0;
let ending: ReturnType<typeof setTimeout> | undefined;
/** How long an unused Chromium waits for the next launch before it ends. */
const LINGER_MS = 3_000;

function sharedBrowser(): Promise<Browser> {
  if (!shared) {
    const starting = chromium.launch({
      executablePath: CHROMIUM_PATH,
      headless: true,
      args: [
        "--no-sandbox",
        "--disable-gpu",
        "--disable-quic",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        "--no-first-run",
      ],
    });
    shared = starting;
    starting.then(
      (browser) =>
        browser.on("disconnected", () => {
          if (shared === starting) shared = undefined;
        }),
      () => {
        if (shared === starting) shared = undefined;
      },
    );
  }
  return shared;
}

export async function launchChromium(): Promise<LaunchedBrowser> {
  openContexts += 1;
  clearTimeout(ending);
  ending = undefined;
  let context: BrowserContext;
  let browser: Browser;
  try {
    browser = await sharedBrowser();
    context = await browser.newContext();
  } catch (error) {
    await release();
    throw error;
  }
  let closed = false;
  return {
    browser,
    context,
    async close() {
      if (closed) return;
      closed = true;
      await context.close().catch(() => undefined);
      await release();
    },
  };
}

/** Gives back one launch; once none is left for a moment, the Chromium process ends. */
async function release(): Promise<void> {
  openContexts -= 1;
  if (openContexts > 0 || !shared) return;
  clearTimeout(ending);
  ending = setTimeout(() => void endUnused(), LINGER_MS);
}

async function endUnused(): Promise<void> {
  ending = undefined;
  if (openContexts > 0 || !shared) return;
  const unused = shared;
  shared = undefined;
  const browser = await unused.catch(() => undefined);
  await browser?.close();
}
