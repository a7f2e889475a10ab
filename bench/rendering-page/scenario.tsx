/**
 * The timeline rendering scenario measured in a real browser: the first
 * render of 200 messages over several UTC days with code blocks and mentions,
 * one appended message (time, and the rows the list touched), and the text
 * memo's hit rate while paging back through 1,000 messages and returning.
 * Each render is flushed synchronously and followed by a forced layout.
 */
import { flushSync } from "react-dom";
import { createRoot, type Root } from "react-dom/client";
import { MessageList } from "../../ui/messaging/rendering/message-list";
import { textBodyMemo } from "../../ui/messaging/rendering/text-body";
import { normaliseMessage } from "../../ui/messaging/store/normalize";
import type { Message } from "../../ui/messaging/store/types";

const START = Date.parse("2026-03-01T08:00:00Z");
const MENTION = '<span data-type="mention" class="mention" data-id="u2" data-label="Sam Lee" data-mention-suggestion-char="@">@Sam Lee</span>';
const PYTHON = '<pre><code class="language-python">def total(items):\n    return sum(i.price for i in items if i.active)\n</code></pre>';
const TS = '<pre><code class="language-typescript">export function sum(xs: number[]): number {\n  return xs.reduce((a, b) => a + b, 0);\n}</code></pre>';
const SHORT = ["<p>ok</p>", "<p>thanks!</p>", "<p>on it</p>", "<p>👍</p>"];

/** Every tenth message holds a code block, every tenth a mention, link and inline code; short replies repeat. */
function text(i: number): string {
  if (i % 10 === 3) return `<p>Here is the fix for #${i}:</p>${i % 20 === 3 ? PYTHON : TS}`;
  if (i % 10 === 7) return `<p>${MENTION} can you check \`\`build-${i}\`\` before the release? <a href="https://ci.example/${i}">run ${i}</a></p>`;
  if (i % 6 === 0) return SHORT[(i / 6) % SHORT.length] ?? "<p>ok</p>";
  return `<p>Message ${i}: <strong>status</strong> update with a little more text so it wraps like real chat.</p>`;
}

function message(i: number): Message {
  const m = normaliseMessage({ id: i + 1, user_id: `u${(i * 7) % 5}`, text: text(i), timestamp: START + i * 23 * 60_000 }, "u0", "http://cdn.test");
  if (!m) throw new Error("bad fixture");
  return m;
}

const ROW = { currentUserId: "u0", channelId: "c1", token: null };

function mount(): { root: Root; container: HTMLElement } {
  const container = document.createElement("div");
  container.style.width = "900px";
  document.body.append(container);
  return { root: createRoot(container), container };
}

/** Milliseconds of React's render and commit, and of the layout the browser does after it. */
function timed(render: () => void): { react: number; layout: number } {
  const start = performance.now();
  flushSync(render);
  const committed = performance.now();
  void document.body.offsetHeight;
  return { react: committed - start, layout: performance.now() - committed };
}

const f = (ms: number) => `${ms.toFixed(1)} ms`;
const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)] ?? 0;
const split = (runs: { react: number; layout: number }[]) =>
  `${f(median(runs.map((run) => run.react + run.layout)))} (React ${f(median(runs.map((run) => run.react)))} + layout ${f(median(runs.map((run) => run.layout)))})`;

export function renderingFigures(): string[] {
  const all = Array.from({ length: 1_205 }, (_, i) => message(i));
  const lines: string[] = [];
  const newest = all.slice(1_000, 1_200);
  const days = new Set(newest.map((m) => Math.floor(m.timestamp / 86_400_000))).size;

  // 1. First render of 200 messages: cold memo, then warm memo on fresh mounts (median of 5).
  const runs: Record<"cold" | "warm", { react: number; layout: number }[]> = { cold: [], warm: [] };
  for (let round = 0; round < 5; round += 1) {
    for (const kind of ["cold", "warm"] as const) {
      if (kind === "cold") textBodyMemo.clear();
      const { root, container } = mount();
      runs[kind].push(timed(() => root.render(<MessageList messages={newest} row={ROW} />)));
      root.unmount();
      container.remove();
    }
  }
  lines.push(`first render, 200 messages over ${days} UTC days, 20 code blocks: ${split(runs.cold)} with a cold text memo, ${split(runs.warm)} warm (medians of 5)`);

  // 2. One appended message, five times in a row: time and the row elements the list added or removed.
  const { root, container } = mount();
  flushSync(() => root.render(<MessageList messages={newest} row={ROW} />));
  const observer = new MutationObserver(() => undefined);
  observer.observe(container, { childList: true, subtree: true });
  const appendTimes: { react: number; layout: number }[] = [];
  let shown = newest;
  for (let k = 0; k < 5; k += 1) {
    shown = [...shown, all[1_200 + k] as Message];
    appendTimes.push(timed(() => root.render(<MessageList messages={shown} row={ROW} />)));
  }
  let added = 0;
  let removed = 0;
  for (const record of observer.takeRecords()) {
    const rows = (nodes: NodeList) => [...nodes].filter((node) => node instanceof Element && (node.matches("[data-message-id]") || node.querySelector("[data-message-id]"))).length;
    added += rows(record.addedNodes);
    removed += rows(record.removedNodes);
  }
  observer.disconnect();
  lines.push(`one appended message: ${split(appendTimes)} (medians of 5 appends); over the 5 appends the list added ${added} row elements and removed ${removed}`);
  root.unmount();
  container.remove();

  // 3. Memo hit rate: the newest 200, then 16 older pages of 50 as scrolling back loads them,
  //    then the newest 200 on a fresh mount (coming back to the channel).
  textBodyMemo.clear();
  const phase = (label: string, run: () => void) => {
    const [hits, misses] = [textBodyMemo.hits, textBodyMemo.misses];
    run();
    const h = textBodyMemo.hits - hits;
    const total = h + textBodyMemo.misses - misses;
    lines.push(`text memo, ${label}: ${h} hits of ${total} lookups (${((100 * h) / Math.max(1, total)).toFixed(1)} %)`);
  };
  const view = mount();
  let paged = newest;
  phase("newest 200", () => flushSync(() => view.root.render(<MessageList messages={paged} row={ROW} />)));
  phase("paging back 16 pages of 50", () => {
    for (let end = 1_000; end > 200; end -= 50) {
      paged = [...all.slice(end - 50, end), ...paged];
      flushSync(() => view.root.render(<MessageList messages={paged} row={ROW} />));
    }
  });
  view.root.unmount();
  view.container.remove();
  const back = mount();
  phase("newest 200 again after leaving", () => flushSync(() => back.root.render(<MessageList messages={newest} row={ROW} />)));
  back.root.unmount();
  back.container.remove();
  const scroll = mount();
  phase("all 1,000 remounted (scrolling back over loaded pages)", () => flushSync(() => scroll.root.render(<MessageList messages={paged} row={ROW} />)));
  scroll.root.unmount();
  scroll.container.remove();
  return lines;
}
