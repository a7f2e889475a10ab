/**
 * Figures of a large task board in the real browser against the real service:
 * a board of 20 lists × 50 cards, seeded through the API.
 *
 * - first render: from the click on the board's tile in the gallery until all
 *   1,000 cards are in the document (a fresh page each run, so the board's
 *   load request is included); the median of RUNS runs (default 5);
 * - a drag across lists with real pointer events (a card of the first list
 *   carried over the second and third lists onto a card of the fourth, one
 *   pointer move per frame): the main thread's long tasks (PerformanceObserver
 *   "longtask", every task over 50 ms) and the frame times
 *   (requestAnimationFrame) from the press to the drop; RUNS runs.
 */
import { afterAll, beforeAll, it } from "vitest";
import type { Page } from "playwright-core";
import { launchChromium, type LaunchedBrowser } from "../../tests/e2e/support/browser";
import { startE2eService, type E2eService } from "../../tests/e2e/support/service";
import { apiSignIn, DEMO, signInPage, type ApiSession } from "../../tests/e2e/support/chat-session";

const RUNS = Number(process.env.RUNS ?? 5);
const LISTS = 20;
const CARDS = 50;
const BOARD = "Bench board";

let service: E2eService;
let browser: LaunchedBrowser;
let page: Page;
let demo: ApiSession;
let boardId = "";

const median = (values: number[]) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? (sorted[mid] as number) : ((sorted[mid - 1] as number) + (sorted[mid] as number)) / 2;
};
const percentile = (values: number[], p: number) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((sorted.length - 1) * p))] ?? 0;
};
const ms = (value: number) => `${value.toFixed(1)} ms`;

async function chat<T>(path: string, body: unknown): Promise<T> {
  return service.api<T>(`/chat${path}`, { token: demo.token, body });
}

const cardTitle = (list: number, card: number) => `L${list} card ${card}`;

async function seed(): Promise<void> {
  const { board } = await chat<{ board: { id: string } }>("/task-boards", { name: BOARD });
  boardId = board.id;
  for (let l = 1; l <= LISTS; l++) {
    const { list } = await chat<{ list: { id: string } }>(`/task-boards/${board.id}/lists`, { name: `List ${l}` });
    // One card at a time keeps the cards in title order.
    for (let c = 1; c <= CARDS; c++) await chat(`/task-lists/${list.id}/cards`, { title: cardTitle(l, c) });
  }
}

/** Milliseconds from the click on the board's tile until every card is in the document. */
async function firstRender(): Promise<number> {
  await page.goto(`${service.uiUrl}/?view=tasks`);
  await page.locator(`[data-board-tile="${BOARD}"]`).waitFor();
  await page.evaluate((wanted) => {
    const w = window as unknown as { __render?: Promise<number> };
    w.__render = new Promise<number>((resolve) => {
      let start = 0;
      const observer = new MutationObserver(() => {
        if (start && document.querySelectorAll("[data-card]").length >= wanted) {
          observer.disconnect();
          resolve(performance.now() - start);
        }
      });
      document.addEventListener("click", () => (start = performance.now()), { capture: true, once: true });
      observer.observe(document.body, { childList: true, subtree: true });
    });
  }, LISTS * CARDS);
  await page.click(`[data-board-tile="${BOARD}"]`);
  return page.evaluate(() => (window as unknown as { __render: Promise<number> }).__render);
}

interface DragFigures {
  longTasks: number[];
  /** When each long task began, in milliseconds after the press. */
  longTaskStarts: number[];
  frames: number[];
  duration: number;
}

async function openBoard(): Promise<void> {
  await page.goto(`${service.uiUrl}/?view=tasks&boardId=${boardId}`);
  await page.locator("[data-card]").nth(LISTS * CARDS - 1).waitFor({ state: "attached" });
}

/** Carries a card of list 1 onto a card of list 4 of the open board, one pointer move per frame, and drops it. */
async function dragAcross(run: number): Promise<DragFigures> {
  const title = [...(await page.locator('[data-list="List 1"] [data-card]').evaluateAll((cards) => cards.map((c) => c.getAttribute("data-card"))))][2] ?? cardTitle(1, 3);
  const from = await page.locator(`[data-card="${title}"]`).boundingBox();
  const to = await page.locator(`[data-list="List 4"] [data-card]`).nth(4 + (run % 3)).boundingBox();
  if (!from || !to) throw new Error("the cards to drag are not on screen");
  await page.evaluate(() => {
    const w = window as unknown as { __bench: { longTasks: number[]; longTaskStarts: number[]; frames: number[]; running: boolean; start: number; end: number; press: number } };
    w.__bench = { longTasks: [], longTaskStarts: [], frames: [], running: true, start: performance.now(), end: 0, press: 0 };
    document.addEventListener("pointerdown", () => (w.__bench.press = performance.now()), { capture: true, once: true });
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) {
        if (!w.__bench.running) continue;
        w.__bench.longTasks.push(entry.duration);
        w.__bench.longTaskStarts.push(entry.startTime - w.__bench.press);
      }
    }).observe({ type: "longtask" });
    const tick = (time: number) => {
      if (!w.__bench.running) return;
      w.__bench.frames.push(time);
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  });
  const start = { x: from.x + from.width / 2, y: from.y + 6 };
  const end = { x: to.x + to.width / 2, y: to.y + to.height * 0.75 };
  await page.mouse.move(start.x, start.y);
  await page.mouse.down();
  const steps = 90;
  for (let i = 1; i <= steps; i++) {
    const t = i / steps;
    await page.mouse.move(start.x + (end.x - start.x) * t, start.y + (end.y - start.y) * t);
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(resolve)));
  }
  await page.mouse.up();
  await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 300)));
  return page.evaluate(() => {
    const w = window as unknown as { __bench: { longTasks: number[]; longTaskStarts: number[]; frames: number[]; running: boolean; start: number } };
    w.__bench.running = false;
    const frames = w.__bench.frames.slice(1).map((time, i) => time - (w.__bench.frames[i] as number));
    return { longTasks: w.__bench.longTasks, longTaskStarts: w.__bench.longTaskStarts, frames, duration: performance.now() - w.__bench.start };
  });
}

beforeAll(async () => {
  service = await startE2eService();
  demo = await apiSignIn(service, DEMO);
  const seeding = Date.now();
  await seed();
  console.log(`seeded ${LISTS} lists × ${CARDS} cards in ${((Date.now() - seeding) / 1000).toFixed(1)} s`);
  browser = await launchChromium();
  page = await signInPage(browser.context, service, DEMO);
  await page.setViewportSize({ width: 1600, height: 1000 });
});

afterAll(async () => {
  await browser?.close();
  await service?.stop();
});

interface CpuProfile {
  nodes: { id: number; callFrame: { functionName: string; url: string; lineNumber: number }; children?: number[] }[];
  samples: number[];
  timeDeltas: number[];
}

/**
 * Where `action` spends its main-thread time: self time per function, and
 * total time (the function and what it calls) per function.
 */
async function profile(label: string, action: () => Promise<unknown>): Promise<void> {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Profiler.enable");
  await cdp.send("Profiler.setSamplingInterval", { interval: 200 });
  await cdp.send("Profiler.start");
  await action();
  const { profile: result } = (await cdp.send("Profiler.stop")) as unknown as { profile: CpuProfile };
  const byNode = new Map(result.nodes.map((n) => [n.id, n]));
  const parent = new Map<number, number>();
  for (const node of result.nodes) for (const child of node.children ?? []) parent.set(child, node.id);
  const nameOf = (id: number) => {
    const frame = byNode.get(id)?.callFrame;
    return frame ? `${frame.functionName || "(anonymous)"} ${frame.url.split("/").pop() ?? ""}:${frame.lineNumber + 1}` : "?";
  };
  const self = new Map<string, number>();
  const total = new Map<string, number>();
  result.samples.forEach((id, i) => {
    const time = (result.timeDeltas[i] ?? 0) / 1000;
    self.set(nameOf(id), (self.get(nameOf(id)) ?? 0) + time);
    const seen = new Set<string>();
    for (let node: number | undefined = id; node !== undefined; node = parent.get(node)) {
      const name = nameOf(node);
      if (seen.has(name)) continue;
      seen.add(name);
      total.set(name, (total.get(name) ?? 0) + time);
    }
  });
  const skip = /^\((root|program|idle)\)/;
  const top = (map: Map<string, number>, count: number) =>
    [...map.entries()].filter(([name]) => !skip.test(name)).sort((a, b) => b[1] - a[1]).slice(0, count).map(([name, time]) => `  ${ms(time)}  ${name}`).join("\n");
  console.log(`${label}, self time:\n${top(self, 15)}\n${label}, total time:\n${top(total, 30)}`);
}

/**
 * Where the main thread's time goes over one drag, by the browser's own
 * timeline (script, style, layout, paint): total milliseconds per kind of
 * event, and the same for the tasks over 50 ms alone (PROFILE=trace).
 */
async function traceDrag(): Promise<void> {
  const cdp = await page.context().newCDPSession(page);
  const events: { name: string; ph: string; dur?: number; ts: number; tid: number; pid: number; args?: { data?: { frame?: string } } }[] = [];
  cdp.on("Tracing.dataCollected", (chunk: { value: typeof events }) => events.push(...chunk.value));
  const done = new Promise<void>((resolve) => cdp.once("Tracing.tracingComplete", () => resolve()));
  await openBoard();
  await cdp.send("Tracing.start", { categories: "devtools.timeline,disabled-by-default-devtools.timeline", transferMode: "ReportEvents" });
  await dragAcross(RUNS);
  await cdp.send("Tracing.end");
  await done;
  const main = events.find((e) => e.name === "FunctionCall" || e.name === "Layout");
  const thread = events.filter((e) => e.ph === "X" && main && e.tid === main.tid && e.pid === main.pid && typeof e.dur === "number");
  const tasks = thread.filter((e) => e.name === "RunTask");
  const longTasks = tasks.filter((e) => (e.dur ?? 0) > 50_000);
  const inLong = (e: (typeof thread)[number]) => longTasks.some((t) => e.ts >= t.ts && e.ts < t.ts + (t.dur ?? 0));
  const sum = (list: typeof thread) => {
    const total = new Map<string, number>();
    for (const e of list) if (e.name !== "RunTask" && e.name !== "ThreadControllerImpl::RunTask") total.set(e.name, (total.get(e.name) ?? 0) + (e.dur ?? 0) / 1000);
    return [...total.entries()].sort((x, y) => y[1] - x[1]).slice(0, 12).map(([name, time]) => `  ${ms(time)}  ${name}`).join("\n");
  };
  console.log(`drag trace: ${tasks.length} tasks, ${longTasks.length} over 50 ms (${longTasks.map((t) => Math.round((t.dur ?? 0) / 1000)).join(", ")} ms)`);
  console.log(`time by event (nested events counted in each):\n${sum(thread)}\nwithin the long tasks:\n${sum(thread.filter(inLong))}`);
}

/** Presses a card and moves past the start distance: the drag's start alone. */
async function startDrag(): Promise<void> {
  await openBoard();
  const from = await page.locator(`[data-card="${cardTitle(1, 3)}"]`).boundingBox();
  if (!from) throw new Error("the card to drag is not on screen");
  await profile("drag start profile", async () => {
    await page.mouse.move(from.x + from.width / 2, from.y + 6);
    await page.mouse.down();
    for (let i = 1; i <= 3; i++) await page.mouse.move(from.x + from.width / 2 + 4 * i, from.y + 6);
    // The pressed card says it is dragged once the drag has started.
    await page.locator('[data-card][aria-pressed="true"]').waitFor({ state: "attached" });
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  });
  await page.mouse.up();
}

it("prints the board figures", async () => {
  const renders: number[] = [];
  for (let i = 0; i < RUNS; i++) renders.push(await firstRender());
  console.log(`first render of ${LISTS * CARDS} cards (click to all cards mounted): median ${ms(median(renders))}, runs ${renders.map(ms).join(", ")}`);

  const longest: number[] = [];
  const counts: number[] = [];
  const allFrames: number[] = [];
  for (let i = 0; i < RUNS; i++) {
    await openBoard();
    const figures = await dragAcross(i);
    longest.push(Math.max(0, ...figures.longTasks));
    counts.push(figures.longTasks.length);
    allFrames.push(...figures.frames);
    const fps = (figures.frames.length / figures.frames.reduce((a, b) => a + b, 0)) * 1000;
    const when = figures.longTasks.map((duration, t) => `${Math.round(duration)}@+${Math.round(figures.longTaskStarts[t] ?? 0)}`).join(" ");
    console.log(`drag ${i + 1}: ${figures.longTasks.length} long tasks (longest ${ms(Math.max(0, ...figures.longTasks))}; ms@start after the press: ${when}), ${figures.frames.length} frames, ${fps.toFixed(1)} fps, frame p95 ${ms(percentile(figures.frames, 0.95))}, max ${ms(Math.max(...figures.frames))}`);
  }
  const fps = (allFrames.length / allFrames.reduce((a, b) => a + b, 0)) * 1000;
  if (process.env.PROFILE === "start") await startDrag();
  else if (process.env.PROFILE === "trace") await traceDrag();
  else if (process.env.PROFILE) {
    await openBoard();
    await profile("drag profile", () => dragAcross(RUNS));
  }
  console.log(`drag across lists: long tasks per drag median ${median(counts)}, longest ${ms(Math.max(...longest))}; frames ${fps.toFixed(1)} fps, median ${ms(median(allFrames))}, p95 ${ms(percentile(allFrames, 0.95))}, max ${ms(Math.max(...allFrames))}`);
});
