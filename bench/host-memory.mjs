// See bench/host-memory. One run signs the demo member in, opens #general and
// reads /proc/<pid>/smaps_rollup of every process of the desktop host (the UI
// process, WebKit's web and network processes) and then of Debian Chromium
// showing the same web build of the interface, both on one private Xvfb
// display against one real orbisk-service. Runs are interleaved, so a change
// in the machine's load touches every column alike.
import { spawn } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { loadavg, tmpdir } from "node:os";
import { basename, join, resolve } from "node:path";
import { chromium } from "playwright-core";
import { descendants, freePort, processTable, sleep, startXvfb, waitFor, webdriver } from "./support/desktop.mjs";

const runs = Math.max(1, Number(process.argv[2] ?? 3));
const repo = resolve(import.meta.dirname, "..");
// The host and the web build of `make native`, whose endpoints are the service's default ports.
const hostBinary = process.env.ORBISK_HOST_BINARY ?? join(repo, "build/bin/orbisk");
const uiDir = process.env.ORBISK_UI_DIR ?? join(repo, "build/ui");
const serviceBinary = process.env.ORBISK_SERVICE_BIN ?? join(repo, "build/bin/orbisk-service");
const API_PORT = 8787;
const UI_PORT = 8788;
const apiUrl = `http://127.0.0.1:${API_PORT}`;
const uiUrl = `http://127.0.0.1:${UI_PORT}`;
const APP = "orbisk://localhost";
const DEMO = { email: "demo@orbisk.dev", password: "orbisk-demo" };
const EXTRA_MESSAGES = 300; // #general gets a few hundred messages for the scrolling figure
const SETTLE_MS = 5000;

// Host variants to compare, e.g.
//   ORBISK_MEMORY_VARIANTS='as built;composited:ORBISK_HARDWARE_ACCELERATION=always'
// Each is "label[:NAME=value,NAME=value]", its variables set for the host alone;
// ORBISK_HOST_BINARY among them runs that variant on another host binary.
const variants = (process.env.ORBISK_MEMORY_VARIANTS ?? "host")
  .split(";")
  .map((text) => text.trim())
  .filter(Boolean)
  .map((text) => {
    // The label ends at the first ":" that a NAME=value follows.
    const [, label, assignments = ""] = /^(.*?)(?::([A-Za-z_]\w*=.*))?$/s.exec(text);
    const env = Object.fromEntries(
      assignments
        .split(",")
        .filter(Boolean)
        .map((pair) => pair.split(/=(.*)/s)),
    );
    return { label: label.trim(), env };
  });

const mib = (kib) => (kib / 1024).toFixed(1);
const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};
const percentile = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
};
const load = () => loadavg().map((l) => l.toFixed(2)).join(" ");

async function startService(work) {
  const busy = await fetch(`${apiUrl}/health`).then(() => true, () => false);
  if (busy) throw new Error(`port ${API_PORT} is already in use: stop it, or run this in a network namespace of its own (bench/host-memory does as root)`);
  const child = spawn(
    serviceBinary,
    ["--port", `${API_PORT}`, "--ui-port", `${UI_PORT}`, "--ui-dir", uiDir, "--data", join(work, "service"), "--dev", "--seed", "demo", "--billing", "open"],
    { stdio: "ignore" },
  );
  await waitFor("orbisk-service to answer /health", () => fetch(`${apiUrl}/health`).then((r) => r.ok), 30_000);
  return child;
}

async function api(path, { token, body } = {}) {
  const response = await fetch(`${apiUrl}${path}`, {
    method: body === undefined ? "GET" : "POST",
    headers: { "content-type": "application/json", ...(token ? { authorization: `Bearer ${token}` } : {}) },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  if (!response.ok) throw new Error(`${path}: ${response.status} ${await response.text()}`);
  return response.json();
}

/** Gives #general a few hundred more messages of mixed length; answers its id. */
async function seedGeneral() {
  const { token } = await api("/auth/login", { body: DEMO });
  const { channels } = await api("/chat/channels", { token });
  const general = String(channels.find((c) => c.name === "general").id);
  const words = "the build is green again after the release notes went out to every team this morning".split(" ");
  for (let i = 0; i < EXTRA_MESSAGES; i++) {
    const text = Array.from({ length: 4 + ((i * 7) % 40) }, (_, k) => words[(i + k) % words.length]).join(" ");
    await api(`/chat/channels/${general}/messages`, { token, body: { text: `${i + 1}. ${text}` } });
  }
  return general;
}

// --- processes ---------------------------------------------------------------

/**
 * PSS and anonymous memory of one process in KiB, from smaps_rollup. The
 * anonymous figure is the proportional one (Pss_Anon): Chromium's helpers are
 * forked from a zygote and share its anonymous pages, which the plain
 * "Anonymous" count would add up once per process.
 */
function rollup(pid) {
  try {
    const text = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
    const field = (key) => Number(new RegExp(`^${key}:\\s+(\\d+) kB`, "m").exec(text)?.[1] ?? 0);
    return { pss: field("Pss"), anon: field("Pss_Anon"), own: field("Private_Clean") + field("Private_Dirty") };
  } catch {
    return { pss: 0, anon: 0, own: 0 };
  }
}

/** Sums the processes by kind: { kind: { pss, anon, count } }. */
function byKind(processes, kindOf) {
  const kinds = {};
  for (const p of processes) {
    const kind = kindOf(p);
    const { pss, anon, own } = rollup(p.pid);
    const entry = (kinds[kind] ??= { pss: 0, anon: 0, own: 0, count: 0 });
    entry.pss += pss;
    entry.anon += anon;
    entry.own += own;
    entry.count += 1;
  }
  return kinds;
}

const hostComm = basename(hostBinary).slice(0, 15);
const hostKind = (p) =>
  p.comm === hostComm ? "UI" : p.comm.startsWith("WebKitWebProces") ? "web" : p.comm.startsWith("WebKitNetworkPr") ? "network" : `other (${p.comm})`;

function chromiumKind(p) {
  const type = p.cmdline.find((a) => a.startsWith("--type="))?.slice(7);
  if (!type) return "browser";
  if (type === "utility") {
    const sub = p.cmdline.find((a) => a.startsWith("--utility-sub-type="))?.slice(19) ?? "";
    return `utility ${sub.replace(/\.mojom\..*$/, "")}`;
  }
  return type;
}

// --- the pages -------------------------------------------------------------------

// Scrolls the open timeline from the bottom to the top and back for 3 s,
// 40 px a frame, and answers the time between animation frames.
const SCROLL_SCRIPT = `
const done = arguments[arguments.length - 1];
const log = document.querySelector('[data-chat-area] [role="log"]');
let box = log;
while (box && !(box.scrollHeight > box.clientHeight + 10 && /(auto|scroll)/.test(getComputedStyle(box).overflowY))) box = box.parentElement;
if (!box) { done({ error: "the timeline does not scroll" }); return; }
box.scrollTop = box.scrollHeight;
const deltas = [];
let last = null, direction = -1, travelled = 0;
const start = performance.now();
const step = (now) => {
  if (last !== null) deltas.push(now - last);
  last = now;
  const before = box.scrollTop;
  box.scrollTop = before + direction * 40;
  travelled += Math.abs(box.scrollTop - before);
  if (box.scrollTop === before) direction = -direction;
  if (now - start < 3000) requestAnimationFrame(step);
  else done({ deltas, travelled, rows: box.querySelectorAll("[data-message-id]").length });
};
requestAnimationFrame(step);`;

const TIMELINE_SHOWN = (channel) => `return !!document.querySelector('[data-chat-area="${channel}"] [role="log"]')`;

async function stopProcess(pid) {
  const alive = () => existsSync(`/proc/${pid}`) && !/\) Z /.test(readFileSync(`/proc/${pid}/stat`, "utf8"));
  try {
    process.kill(pid, "SIGTERM");
    await waitFor(`process ${pid} to end`, () => !alive(), 5_000).catch(() => process.kill(pid, "SIGKILL"));
  } catch {
    // already gone
  }
}

async function hostRun(display, work, index, variant, general) {
  const port = await freePort();
  const env = {
    ...process.env,
    ...variant.env,
    DISPLAY: display,
    XDG_DATA_HOME: join(work, `host-${index}/data`),
    XDG_CACHE_HOME: join(work, `host-${index}/cache`),
    XDG_CONFIG_HOME: join(work, `host-${index}/config`),
  };
  const driver = spawn("WebKitWebDriver", [`--port=${port}`], { env, stdio: "ignore" });
  const base = `http://127.0.0.1:${port}`;
  let hostPid;
  try {
    await waitFor("WebKitWebDriver", async () => (await webdriver(base, "GET", "/status")).ready, 20_000);
    const { sessionId } = await webdriver(base, "POST", "/session", {
      capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary: variant.env.ORBISK_HOST_BINARY ?? hostBinary, args: ["--automation"] } } },
    });
    hostPid = descendants(processTable(), driver.pid).find((p) => p.comm === hostComm)?.pid;
    const session = `${base}/session/${sessionId}`;
    const call = (method, path, body) => webdriver(session, method, path, body);
    const run = (script) => call("POST", "/execute/sync", { script, args: [] });
    const element = async (css) => Object.values(await call("POST", "/element", { using: "css selector", value: css }))[0];
    const signIn = async () => {
      await call("POST", "/url", { url: `${APP}/login` });
      await waitFor("the workspace after signing in", async () => {
        if ((await run("return location.pathname")) !== "/login") return true;
        for (const [name, value] of [["email", DEMO.email], ["password", DEMO.password]]) {
          const field = await element(`input[name="${name}"]`);
          await call("POST", `/element/${field}/clear`, {});
          await call("POST", `/element/${field}/value`, { text: value });
        }
        await call("POST", `/element/${await element('form button[type="submit"]')}/click`, {});
        await waitFor("leaving /login", async () => (await run("return location.pathname")) !== "/login", 5_000);
        return true;
      });
    };
    await signIn();
    for (let attempt = 1; ; attempt++) {
      if ((await run("return location.pathname")) === "/login") await signIn();
      await call("POST", "/url", { url: `${APP}/?channelId=${general}` });
      try {
        await waitFor("the timeline of #general", () => run(TIMELINE_SHOWN(general)), 30_000);
        break;
      } catch (error) {
        const shown = await run("return location.href + ': ' + document.body.innerText.slice(0, 300)").catch(() => "");
        if (attempt === 3) throw new Error(`${error.message}; the window shows ${shown}`);
      }
    }
    await sleep(SETTLE_MS);
    const table = processTable();
    const host = descendants(table, driver.pid).find((p) => p.comm === hostComm);
    if (!host) throw new Error("the host process is gone");
    const kinds = byKind([host, ...descendants(table, host.pid)], hostKind);
    const scroll = await call("POST", "/execute/async", { script: SCROLL_SCRIPT, args: [] });
    await call("DELETE", "").catch(() => {});
    return { kinds, scroll };
  } finally {
    driver.kill("SIGTERM");
    // The host outlives its driver when a run fails, and while it runs the
    // next one would only hand its window to it (one Orbisk per user).
    if (hostPid !== undefined) await stopProcess(hostPid);
  }
}

async function chromiumRun(display, general) {
  const before = new Set(descendants(processTable(), process.pid).map((p) => p.pid));
  const browser = await chromium.launch({ executablePath: "/usr/bin/chromium", headless: false, env: { ...process.env, DISPLAY: display } });
  try {
    const page = await browser.newPage({ viewport: null });
    await page.goto(`${uiUrl}/login`);
    while (new URL(page.url()).pathname === "/login") {
      await page.fill('input[name="email"]', DEMO.email);
      await page.fill('input[name="password"]', DEMO.password);
      await page.click('form button[type="submit"]');
      await page.waitForURL((url) => url.pathname !== "/login", { timeout: 5_000 }).catch(() => {});
    }
    await page.goto(`${uiUrl}/?channelId=${general}`);
    await page.waitForSelector(`[data-chat-area="${general}"] [role="log"]`);
    await sleep(SETTLE_MS);
    const processes = descendants(processTable(), process.pid).filter((p) => !before.has(p.pid) && /chrom/i.test(p.comm));
    const kinds = byKind(processes, chromiumKind);
    const scroll = await page.evaluate(
      (script) => new Promise((done) => new Function(script).call(null, done)),
      SCROLL_SCRIPT,
    );
    return { kinds, scroll };
  } finally {
    await browser.close();
  }
}

// --- report ----------------------------------------------------------------------

const total = (kinds) =>
  Object.values(kinds).reduce(
    (sum, k) => ({ pss: sum.pss + k.pss, anon: sum.anon + k.anon, own: sum.own + k.own }),
    { pss: 0, anon: 0, own: 0 },
  );

function summarise(label, results) {
  if (results.length === 0) return { label, rows: [], totals: { pss: 0, anon: 0, own: 0 }, errors: ["every run failed"] };
  const kindNames = [...new Set(results.flatMap((r) => Object.keys(r.kinds)))];
  const rows = kindNames.map((kind) => {
    const of = (field) => median(results.map((r) => r.kinds[kind]?.[field] ?? 0));
    return { kind, pss: of("pss"), anon: of("anon"), own: of("own"), count: Math.max(...results.map((r) => r.kinds[kind]?.count ?? 0)) };
  });
  const totals = Object.fromEntries(["pss", "anon", "own"].map((f) => [f, median(results.map((r) => total(r.kinds)[f]))]));
  const deltas = results.flatMap((r) => r.scroll.deltas ?? []);
  const scroll = deltas.length
    ? {
        median: median(deltas),
        p95: percentile(deltas, 95),
        max: Math.max(...deltas),
        long: deltas.filter((d) => d > 33.4).length / deltas.length,
        travelled: median(results.map((r) => r.scroll.travelled)),
        rows: median(results.map((r) => r.scroll.rows)),
      }
    : undefined;
  return { label, count: results.length, rows, totals, scroll, errors: results.map((r) => r.scroll.error).filter(Boolean) };
}

function print(summary, reference) {
  console.log(`\n${summary.label} (medians of ${summary.count ?? 0} runs, MiB)`);
  for (const row of summary.rows) {
    console.log(`  ${`${row.kind} ×${row.count}`.padEnd(34)} PSS ${mib(row.pss).padStart(7)}   anonymous ${mib(row.anon).padStart(7)}   private ${mib(row.own).padStart(7)}`);
  }
  const ratio = reference ? `   (${(summary.totals.pss / reference.totals.pss).toFixed(2)}× Chromium's PSS, ${(summary.totals.anon / reference.totals.anon).toFixed(2)}× its anonymous)` : "";
  console.log(`  ${"total".padEnd(34)} PSS ${mib(summary.totals.pss).padStart(7)}   anonymous ${mib(summary.totals.anon).padStart(7)}   private ${mib(summary.totals.own).padStart(7)}${ratio}`);
  const s = summary.scroll;
  if (s) {
    console.log(
      `  scrolling #general (${s.rows} rows, ${s.travelled.toFixed(0)} px in 3 s): frame time median ${s.median.toFixed(1)} ms, ` +
        `p95 ${s.p95.toFixed(1)} ms, max ${s.max.toFixed(0)} ms, ${(s.long * 100).toFixed(1)}% of frames over 33 ms`,
    );
  }
  for (const error of summary.errors) console.log(`  scrolling: ${error}`);
}

for (const path of [...(variants.length ? [hostBinary] : []), serviceBinary, join(uiDir, "index.html")]) {
  if (!existsSync(path)) throw new Error(`${path} is missing: run "make native" first`);
}
const work = mkdtempSync(join(tmpdir(), "orbisk-memory-"));
const { display, xvfb } = await startXvfb();
const service = await startService(work);
try {
  console.log(`host: ${hostBinary}; Chromium: /usr/bin/chromium; ${runs} interleaved runs; load average at start ${load()}`);
  const general = await seedGeneral();
  const results = { chromium: [] };
  for (const v of variants) results[v.label] = [];
  for (let i = 0; i < runs; i++) {
    for (const v of variants) {
      const result = await hostRun(display, work, `${i}-${v.label.replace(/\W/g, "_")}`, v, general).catch((error) => {
        console.log(`run ${i + 1} ${v.label} failed: ${error.message}`);
        return undefined;
      });
      if (!result) continue;
      results[v.label].push(result);
      console.log(`run ${i + 1} ${v.label}: PSS ${mib(total(result.kinds).pss)} MiB, anonymous ${mib(total(result.kinds).anon)} MiB`);
    }
    const result = await chromiumRun(display, general);
    results.chromium.push(result);
    console.log(`run ${i + 1} Chromium: PSS ${mib(total(result.kinds).pss)} MiB, anonymous ${mib(total(result.kinds).anon)} MiB`);
  }
  const reference = summarise("Chromium (the web build)", results.chromium);
  for (const v of variants) print(summarise(`desktop host: ${v.label}${Object.keys(v.env).length ? ` (${Object.entries(v.env).map(([k, val]) => `${k}=${val}`).join(" ")})` : ""}`, results[v.label]), reference);
  print(reference);
  console.log(`\nload average at end ${load()}`);
} finally {
  service.kill("SIGTERM");
  xvfb.kill("SIGTERM");
  rmSync(work, { recursive: true, force: true });
}
