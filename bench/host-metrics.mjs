// See bench/host-metrics. Every round starts each contender afresh, in a
// rotating order, on one private Xvfb display:
//   floor     the desktop host with --benchmark-blank-page (the engine's own
//             start to a trivial page, with the host's start-up work)
//   host      the desktop host showing the interface (the sign-in page)
//   chromium  Debian's Chromium (playwright-core) loading the same web build
//             from orbisk-service's web port
// and, when the service could take the API port the host's build points at,
// the signed-in start (a stored session) to the workspace shell in both.
// Times are from launch to the page's first contentful paint (or to the
// shell showing, polled), read from the page's own clock. The first
// contentful paint may be the start splash; the sign-in form's own first
// paint is the interface's "orbisk:first-screen-painted" mark (the floor's
// trivial page has no other content than its first paint).
import { execFileSync, spawn } from "node:child_process";
import { cpSync, existsSync, mkdtempSync, readFileSync, rmSync, statSync } from "node:fs";
import { createServer } from "node:net";
import { loadavg, tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { chromium } from "playwright-core";
import { descendants, freePort, processTable as allProcesses, sleep, startXvfb, webdriver } from "./support/desktop.mjs";

const runs = Math.max(1, Number(process.argv[2] ?? 5));
const repo = resolve(import.meta.dirname, "..");
const binary = process.env.ORBISK_HOST_BINARY ?? join(repo, "build/bin/orbisk");
const serviceBinary = process.env.ORBISK_SERVICE_BIN ?? join(repo, "build/bin/orbisk-service");
const uiDir = process.env.ORBISK_UI_DIR ?? join(repo, "build/ui");
// Optional: an earlier host binary and its web build, measured in the same
// rounds as "host before" and "chromium before" (before/after in one run).
const beforeBinary = process.env.ORBISK_BEFORE_HOST_BINARY;
const beforeUiDir = process.env.ORBISK_BEFORE_UI_DIR;
const chromiumPath = process.env.ORBISK_CHROMIUM ?? "/usr/bin/chromium";
const demoPassword = process.env.ORBISK_DEMO_PASSWORD ?? "orbisk-demo";
// The API port the interface inside the host was built for (BASE_API_URL).
const hostApiPort = Number(process.env.ORBISK_HOST_API_PORT ?? 8787);

const kib = (bytes) => `${(bytes / 1024).toFixed(0)} KiB`;
const mib = (bytes) => `${(bytes / 1024 / 1024).toFixed(1)} MiB`;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

function portIsFree(port) {
  return new Promise((ok) => {
    const server = createServer();
    server.once("error", () => ok(false));
    server.listen(port, "127.0.0.1", () => server.close(() => ok(true)));
  });
}

async function startService(work, name, webBuild, wantedPort) {
  const port = wantedPort !== undefined && (await portIsFree(wantedPort)) ? wantedPort : await freePort();
  const uiPort = await freePort();
  const child = spawn(
    serviceBinary,
    ["--port", String(port), "--ui-port", String(uiPort), "--data", join(work, name), "--ui-dir", webBuild, "--seed", "demo", "--dev"],
    { stdio: "ignore", env: { ...process.env, ORBISK_DEMO_PASSWORD: demoPassword } },
  );
  const api = `http://127.0.0.1:${port}`;
  for (let i = 0; ; i++) {
    try {
      if ((await fetch(`${api}/health`)).ok) break;
    } catch {
      if (i > 600) throw new Error(`orbisk-service did not answer on ${api}/health`);
    }
    await sleep(25);
  }
  return { child, api, ui: `http://127.0.0.1:${uiPort}`, hostCanReachIt: port === hostApiPort };
}

async function signIn(api) {
  const response = await fetch(`${api}/auth/login`, {
    method: "POST",
    headers: { "content-type": "application/json" },
    body: JSON.stringify({ email: "demo@orbisk.dev", password: demoPassword }),
  });
  if (!response.ok) throw new Error(`demo sign-in answered ${response.status}`);
  const grant = await response.json();
  return { token: String(grant.token), userId: String(grant.userId), orgId: String(grant.orgId ?? "") };
}

// Processes and their parents, with their resident and anonymous memory.
function processTable() {
  return allProcesses((pid) => {
    const status = readFileSync(`/proc/${pid}/status`, "utf8");
    const field = (key) => Number(new RegExp(`${key}:\\s+(\\d+) kB`).exec(status)?.[1] ?? 0) * 1024;
    return { rss: field("VmRSS"), anon: field("RssAnon") };
  });
}

// The wall-clock time of the first contentful paint, or null before it.
const paintScript = `const paint = performance.getEntriesByType("paint").find((e) => e.name === "first-contentful-paint");
  return paint ? performance.timeOrigin + paint.startTime : null;`;
// The wall-clock time of the first screen's (the sign-in form's) first paint,
// or null before it (and in a build without the mark).
const firstScreenScript = `const mark = performance.getEntriesByName("orbisk:first-screen-painted")[0];
  return mark ? performance.timeOrigin + mark.startTime : null;`;
// Where a start's time went, on the page's clock: launch to the start of the
// navigation (the engine's own start), then to the page's HTML, to its
// scripts having run (DOMContentLoaded) and to the first contentful paint.
const phaseScript = `const n = performance.getEntriesByType("navigation")[0];
  const paint = performance.getEntriesByType("paint").find((e) => e.name === "first-contentful-paint");
  const screen = performance.getEntriesByName("orbisk:first-screen-painted")[0];
  return { origin: performance.timeOrigin, html: n ? n.responseEnd : null, scripts: n ? n.domContentLoadedEventEnd : null, paint: paint ? paint.startTime : null, screen: screen ? screen.startTime : null };`;
// Polled: the same test for every build, to within one poll.
const shellScript = `return document.querySelector('[data-testid="workspace-shell"]') ? Date.now() : null;`;

async function poll(what, read, tries = 1200) {
  for (let i = 0; i < tries; i++) {
    const value = await read();
    if (value !== null && value !== undefined) return value;
    await sleep(10);
  }
  throw new Error(`no ${what}`);
}

// One start of the host; `prepare` may run in the page before it closes.
async function hostRun(display, dataHome, cacheHome, { program = binary, args = [], waitFor = paintScript, settle = false, prepare } = {}) {
  const port = await freePort();
  const env = { ...process.env, DISPLAY: display, XDG_DATA_HOME: dataHome, XDG_CACHE_HOME: cacheHome };
  const driver = spawn("WebKitWebDriver", [`--port=${port}`], { env, stdio: "ignore" });
  const base = `http://127.0.0.1:${port}`;
  try {
    for (let i = 0; ; i++) {
      try {
        if ((await webdriver(base, "GET", "/status")).ready) break;
      } catch {
        if (i > 400) throw new Error("WebKitWebDriver did not start");
      }
      await sleep(10);
    }
    const launched = Date.now();
    const { sessionId } = await webdriver(base, "POST", "/session", {
      capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary: program, args: ["--automation", ...args] } } },
    });
    const session = `/session/${sessionId}`;
    const execute = (script) => webdriver(base, "POST", `${session}/execute/sync`, { script, args: [] });
    const reachedAt = await poll("first contentful paint in the host", () => execute(waitFor)).catch(async (error) => {
      const shown = await execute("return location.href + ': ' + document.body?.innerText.slice(0, 200)").catch(() => "?");
      throw new Error(`${error.message} (the window shows ${shown})`);
    });
    // The sign-in form follows the first paint (when that was the splash); a
    // build without the mark has none (about 2 s of polls).
    const screenAt = waitFor === paintScript && !args.includes("--benchmark-blank-page") ? await poll("first screen mark", () => execute(firstScreenScript), 200).catch(() => null) : null;
    const phases = waitFor === paintScript ? await execute(phaseScript).catch(() => null) : null;
    let host;
    let helpers = [];
    if (settle) {
      await sleep(2000); // let the processes settle after start
      const table = processTable();
      host = descendants(table, driver.pid).find((p) => p.comm.startsWith("orbisk"));
      helpers = host ? descendants(table, host.pid) : [];
    }
    if (prepare) await execute(prepare);
    await webdriver(base, "DELETE", session).catch(() => {});
    const phase = phases && phases.html !== null && phases.scripts ? { engine: phases.origin - launched, html: phases.html, scripts: phases.scripts, paint: phases.paint, screen: phases.screen } : null;
    const screenMs = args.includes("--benchmark-blank-page") ? reachedAt - launched : screenAt === null ? null : screenAt - launched;
    return { ms: reachedAt - launched, screenMs, host, helpers, phase };
  } finally {
    driver.kill("SIGTERM");
    await new Promise((ok) => (driver.exitCode !== null ? ok() : driver.once("exit", ok)));
  }
}

async function chromiumRun(display, url, { grant, waitFor = paintScript } = {}) {
  const launched = Date.now();
  const browser = await chromium.launch({
    executablePath: chromiumPath,
    headless: false,
    env: { ...process.env, DISPLAY: display },
    args: ["--no-sandbox", "--disable-gpu", "--disable-quic", "--disable-background-networking", "--disable-component-update", "--disable-sync", "--no-first-run"],
  });
  try {
    const context = await browser.newContext({ viewport: { width: 1280, height: 860 } });
    if (grant) {
      await context.addInitScript((g) => {
        if (localStorage.getItem("token") === null) {
          localStorage.setItem("token", g.token);
          localStorage.setItem("userId", g.userId);
          if (g.orgId) localStorage.setItem("orgId", g.orgId);
        }
      }, grant);
    }
    const page = await context.newPage();
    await page.goto(url, { waitUntil: "commit" });
    const reachedAt = await poll("first contentful paint in Chromium", () => page.evaluate(`(() => { ${waitFor} })()`));
    const screenAt = waitFor === paintScript ? await poll("first screen mark in Chromium", () => page.evaluate(`(() => { ${firstScreenScript} })()`), 200).catch(() => null) : null;
    return { ms: reachedAt - launched, screenMs: screenAt === null ? null : screenAt - launched };
  } finally {
    await browser.close();
  }
}

const size = statSync(binary).size;
const work = mkdtempSync(join(tmpdir(), "orbisk-bench-"));
const stripped = join(work, "orbisk.stripped");
execFileSync("strip", ["-o", stripped, binary]);
console.log(`binary: ${binary}`);
console.log(`  size on disk: ${mib(size)} (${size} bytes); stripped: ${mib(statSync(stripped).size)}`);
if (!existsSync(join(uiDir, "index.html"))) throw new Error(`${uiDir} holds no web build: run make ui first`);
console.log(`load average at start: ${loadavg().map((v) => v.toFixed(2)).join(" ")} (${runs} rounds)`);

const { display, xvfb } = await startXvfb();
const service = await startService(work, "service", uiDir, hostApiPort);
const serviceBefore = beforeUiDir ? await startService(work, "service-before", beforeUiDir) : null;
try {
  const grant = await signIn(service.api);
  // A data folder whose web storage holds the demo session, copied for every signed-in start.
  let signedInData = null;
  if (service.hostCanReachIt) {
    signedInData = join(work, "signed-in-data");
    const grantScript = `localStorage.setItem("token", ${JSON.stringify(grant.token)});
      localStorage.setItem("userId", ${JSON.stringify(grant.userId)});
      localStorage.setItem("orgId", ${JSON.stringify(grant.orgId)}); return true;`;
    await hostRun(display, signedInData, join(work, "signed-in-cache"), { prepare: grantScript });
  } else {
    console.log(`port ${hostApiPort} is taken: the signed-in start is not measured (the web build talks to that port)`);
  }

  const contenders = {
    floor: (i) => hostRun(display, join(work, `floor-data-${i}`), join(work, `floor-cache-${i}`), { args: ["--benchmark-blank-page"] }),
    host: (i) => hostRun(display, join(work, `data-${i}`), join(work, `cache-${i}`), { settle: true }),
    chromium: () => chromiumRun(display, `${service.ui}/`),
    "host signed in": signedInData
      ? (i) => {
          const data = join(work, `signed-in-data-${i}`);
          cpSync(signedInData, data, { recursive: true });
          return hostRun(display, data, join(work, `signed-in-cache-${i}`), { waitFor: shellScript });
        }
      : null,
    "chromium signed in": signedInData ? () => chromiumRun(display, `${service.ui}/`, { grant, waitFor: shellScript }) : null,
    "host before": beforeBinary
      ? (i) => hostRun(display, join(work, `before-data-${i}`), join(work, `before-cache-${i}`), { program: beforeBinary })
      : null,
    "chromium before": serviceBefore ? () => chromiumRun(display, `${serviceBefore.ui}/`) : null,
    "host signed in before":
      beforeBinary && signedInData
        ? (i) => {
            const data = join(work, `before-signed-in-data-${i}`);
            cpSync(signedInData, data, { recursive: true });
            return hostRun(display, data, join(work, `before-signed-in-cache-${i}`), { program: beforeBinary, waitFor: shellScript });
          }
        : null,
  };
  const names = Object.keys(contenders).filter((name) => contenders[name] !== null);
  const figures = Object.fromEntries(names.map((name) => [name, []]));
  const phases = Object.fromEntries(names.map((name) => [name, []]));
  const screens = Object.fromEntries(names.map((name) => [name, []]));
  for (let round = 0; round < runs; round++) {
    const order = names.map((_, k) => names[(k + round) % names.length]);
    const line = [];
    for (const name of order) {
      const result = await contenders[name](round);
      figures[name].push(result.ms);
      if (result.screenMs !== null && result.screenMs !== undefined) screens[name].push(result.screenMs);
      if (result.phase) phases[name].push(result.phase);
      line.push(`${name} ${result.ms.toFixed(0)} ms${result.screenMs != null && !name.startsWith("floor") ? ` (form ${result.screenMs.toFixed(0)} ms)` : ""}`);
      if (result.host) {
        const helperRss = result.helpers.reduce((sum, p) => sum + p.rss, 0);
        line.push(
          `(RSS host ${mib(result.host.rss)}, web processes ${mib(helperRss)}: ` +
            `${result.helpers.map((p) => `${p.comm} ${kib(p.rss)}`).join(", ")})`,
        );
      }
    }
    console.log(`round ${round + 1}: ${line.join("; ")}`);
  }
  const floor = median(figures.floor);
  const host = median(figures.host);
  const chrome = median(figures.chromium);
  console.log(`first contentful paint of the sign-in page, launch to paint, median of ${runs} interleaved rounds:`);
  console.log(`  floor (host, trivial page):   ${floor.toFixed(0)} ms`);
  console.log(`  host (the interface):         ${host.toFixed(0)} ms = ${(host / floor).toFixed(2)}x the floor`);
  console.log(`  chromium (the same web build): ${chrome.toFixed(0)} ms; the host takes ${(host / chrome).toFixed(2)}x Chromium's time`);
  for (const name of ["host before", "chromium before"]) {
    if (figures[name]) console.log(`  ${name}: ${median(figures[name]).toFixed(0)} ms`);
  }
  const screenFloor = median(screens.floor);
  console.log(`the sign-in form's own first paint ("orbisk:first-screen-painted"; the floor: its first paint), median of ${runs}:`);
  for (const name of ["host", "chromium", "host before", "chromium before"]) {
    const list = screens[name] ?? [];
    if (!list.length) {
      if (figures[name]) console.log(`  ${`${name}:`.padEnd(17)} no mark in this build`);
      continue;
    }
    console.log(`  ${`${name}:`.padEnd(17)} ${median(list).toFixed(0)} ms = ${(median(list) / screenFloor).toFixed(2)}x the floor`);
  }
  console.log("where the host's time went (medians; the page's clock starts with the navigation):");
  for (const name of ["floor", "host", "host before"]) {
    const list = phases[name] ?? [];
    if (!list.length) continue;
    const m = (key) => median(list.map((p) => p[key])).toFixed(0);
    const withScreen = list.filter((p) => p.screen !== null && p.screen !== undefined);
    const screen = withScreen.length ? `, the sign-in form painted at ${median(withScreen.map((p) => p.screen)).toFixed(0)} ms` : "";
    console.log(`  ${`${name}:`.padEnd(13)} launch to navigation ${m("engine")} ms, then page HTML at ${m("html")} ms, its scripts run by ${m("scripts")} ms, first contentful paint at ${m("paint")} ms${screen}`);
  }
  if (signedInData) {
    console.log(`signed-in start to the workspace shell, median of ${runs}:`);
    console.log(`  host:     ${median(figures["host signed in"]).toFixed(0)} ms`);
    console.log(`  chromium: ${median(figures["chromium signed in"]).toFixed(0)} ms`);
    if (figures["host signed in before"]) console.log(`  host before: ${median(figures["host signed in before"]).toFixed(0)} ms`);
  }
  console.log(`load average at the end: ${loadavg().map((v) => v.toFixed(2)).join(" ")}`);
} finally {
  service.child.kill("SIGTERM");
  serviceBefore?.child.kill("SIGTERM");
  xvfb.kill("SIGTERM");
  rmSync(work, { recursive: true, force: true });
}
