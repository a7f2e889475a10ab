/**
 * Reaction events applied to an open channel, in the real browser against the
 * real service: another member toggles reactions at RATE per second (default
 * 100) for SECONDS (default 5) across the newest 50 messages of a channel of
 * 200, and the signed-in user's window applies every "reaction-toggled" event.
 * Prints the main thread's long tasks (PerformanceObserver "longtask": count,
 * longest, total) while the events arrive and, for comparison on a busy
 * machine, during as long a quiet time before; the posting rate reached and
 * the time until the window shows the last change.
 */
import { afterAll, beforeAll, it } from "vitest";
import type { Page } from "playwright-core";
import { createChannel, openChannel, post } from "../tests/e2e/support/chat-session";
import { observeLongTasks, postQuickly, startChatBench, takeLongTasks, type ChatBench } from "./chat-figures";

const RATE = Number(process.env.RATE ?? 100);
const SECONDS = Number(process.env.SECONDS ?? 5);
const EMOJIS = ["👍", "🎉", "🚀", "👀", "🔥", "❤️", "😂", "✅"];

let bench: ChatBench;
let page: Page;

beforeAll(async () => {
  bench = await startChatBench();
  page = await bench.openDemoWindow();
}, 300_000);

afterAll(async () => {
  await bench?.stop();
});

function toggle(channel: string, messageId: number, emoji: string, op: "add" | "remove"): Promise<void> {
  return postQuickly(bench.service, bench.sam, `/chat/channels/${channel}/reactions`, { messageId, emoji, op });
}

it("reaction events at a steady rate", async () => {
  const channel = await createChannel(bench.service, bench.sam, `reactions-bench-${Date.now()}`);
  const ids: number[] = [];
  for (let i = 0; i < 200; i += 1) ids.push((await post(bench.service, bench.sam, channel, `<p>Message ${i + 1} of the reaction benchmark</p>`)).id);
  const targets = ids.slice(-50);
  await openChannel(page, bench.service, channel);
  await page.locator(`[data-row="${targets.at(-1)}"]`).waitFor();

  await observeLongTasks(page);

  // The same window left alone for as long first: what the machine does without any event.
  const readTasks = () => takeLongTasks(page);
  await new Promise((resolve) => setTimeout(resolve, SECONDS * 1000));
  const idleTasks = await readTasks();

  // Each message takes the emojis in turn: added on the first pass, removed on the second.
  const total = RATE * SECONDS;
  const held = new Map<string, boolean>();
  const plan = Array.from({ length: total }, (_, n) => {
    const messageId = targets[n % targets.length] as number;
    const emoji = EMOJIS[Math.floor(n / targets.length) % EMOJIS.length] as string;
    const key = `${messageId} ${emoji}`;
    const op: "add" | "remove" = held.get(key) ? "remove" : "add";
    held.set(key, op === "add");
    return { messageId, emoji, op };
  });
  const start = Date.now();
  let next = 0;
  await Promise.all(
    Array.from({ length: 8 }, async () => {
      while (next < total) {
        const n = next++;
        const due = start + (n * 1000) / RATE;
        if (due > Date.now()) await new Promise((resolve) => setTimeout(resolve, due - Date.now()));
        const step = plan[n] as (typeof plan)[number];
        await toggle(channel, step.messageId, step.emoji, step.op);
      }
    }),
  );
  const postedIn = Date.now() - start;
  const last = plan.at(-1) as (typeof plan)[number];
  const expected = (messageId: number) => EMOJIS.filter((emoji) => held.get(`${messageId} ${emoji}`)).sort().join("|");
  await page.waitForFunction(
    ([id, want]) => [...document.querySelectorAll(`[data-row="${id}"] [data-reaction]`)].map((chip) => chip.getAttribute("data-reaction") ?? "").sort().join("|") === want,
    [last.messageId, expected(last.messageId)] as const,
    { timeout: 60_000, polling: 20 },
  );
  const shownIn = Date.now() - start;
  await new Promise((resolve) => setTimeout(resolve, 500));
  const longTasks = await readTasks();
  const summary = (tasks: number[]) =>
    `${tasks.length}, longest ${tasks.length ? Math.max(...tasks).toFixed(1) : "0"} ms, total ${tasks.reduce((a, b) => a + b, 0).toFixed(1)} ms`;
  console.log(
    [
      `reaction events: ${total} toggles by another member over ${SECONDS} s (asked ${RATE}/s, reached ${((total * 1000) / postedIn).toFixed(0)}/s)`,
      `long tasks in the window while the events arrive: ${summary(longTasks)}`,
      `long tasks in the same window left alone for ${SECONDS} s before: ${summary(idleTasks)}`,
      `last change shown ${shownIn - postedIn} ms after the last toggle was answered`,
    ].join("\n"),
  );
});
