// See bench/host-metrics. Each run starts a fresh host process through
// WebKitWebDriver on a private Xvfb display and reads the page's paint timing.
import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync, readFileSync, readdirSync, rmSync, statSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

const runs = Math.max(1, Number(process.argv[2] ?? 5));
const repo = resolve(import.meta.dirname, "..");
const binary = process.env.ORBISK_HOST_BINARY ?? join(repo, "build/bin/orbisk");

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const kib = (bytes) => `${(bytes / 1024).toFixed(0)} KiB`;
const mib = (bytes) => `${(bytes / 1024 / 1024).toFixed(1)} MiB`;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

function freePort() {
  return new Promise((ok) => {
    const server = createServer();
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => ok(port));
    });
  });
}

function startXvfb() {
  return new Promise((ok, fail) => {
    const xvfb = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"], {
      stdio: ["ignore", "ignore", "ignore", "pipe"],
    });
    let text = "";
    xvfb.stdio[3].on("data", (chunk) => {
      text += chunk;
      if (text.includes("\n")) ok({ display: `:${text.trim()}`, xvfb });
    });
    xvfb.on("exit", (code) => fail(new Error(`Xvfb exited with ${code}`)));
  });
}

// Processes and their parents, from /proc.
function processTable() {
  const table = [];
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, "utf8");
      const close = stat.lastIndexOf(")");
      const comm = stat.slice(stat.indexOf("(") + 1, close);
      const ppid = Number(stat.slice(close + 2).split(" ")[1]);
      const status = readFileSync(`/proc/${name}/status`, "utf8");
      const field = (key) => Number(new RegExp(`${key}:\\s+(\\d+) kB`).exec(status)?.[1] ?? 0) * 1024;
      table.push({ pid: Number(name), ppid, comm, rss: field("VmRSS"), anon: field("RssAnon") });
    } catch {
      // the process ended meanwhile
    }
  }
  return table;
}

function descendants(table, root) {
  const out = [];
  const queue = [root];
  while (queue.length) {
    const pid = queue.shift();
    for (const p of table) {
      if (p.ppid === pid) {
        out.push(p);
        queue.push(p.pid);
      }
    }
  }
  return out;
}

async function webdriver(base, method, path, body) {
  const response = await fetch(`${base}${path}`, {
    method,
    headers: { "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const answer = await response.json();
  if (!response.ok) throw new Error(`${method} ${path}: ${JSON.stringify(answer.value)}`);
  return answer.value;
}

async function oneRun(display, work, index) {
  const port = await freePort();
  const env = {
    ...process.env,
    DISPLAY: display,
    XDG_DATA_HOME: join(work, `data-${index}`),
    XDG_CACHE_HOME: join(work, `cache-${index}`),
  };
  const driver = spawn("WebKitWebDriver", [`--port=${port}`], { env, stdio: "ignore" });
  const base = `http://127.0.0.1:${port}`;
  try {
    for (let i = 0; ; i++) {
      try {
        if ((await webdriver(base, "GET", "/status")).ready) break;
      } catch {
        if (i > 200) throw new Error("WebKitWebDriver did not start");
      }
      await sleep(25);
    }
    const launched = Date.now();
    const { sessionId } = await webdriver(base, "POST", "/session", {
      capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary, args: ["--automation"] } } },
    });
    const session = `/session/${sessionId}`;
    let paintedAt;
    for (let i = 0; i < 600 && paintedAt === undefined; i++) {
      const value = await webdriver(base, "POST", `${session}/execute/sync`, {
        script: `const paint = performance.getEntriesByType("paint").find((e) => e.name === "first-contentful-paint");
                 return paint ? performance.timeOrigin + paint.startTime : null;`,
        args: [],
      });
      if (value !== null) paintedAt = value;
      else await sleep(25);
    }
    if (paintedAt === undefined) throw new Error("no first contentful paint");
    await sleep(2000); // let the processes settle after start
    const table = processTable();
    const host = descendants(table, driver.pid).find((p) => p.comm === "orbisk");
    const helpers = host ? descendants(table, host.pid) : [];
    await webdriver(base, "DELETE", session).catch(() => {});
    return { firstPaintMs: paintedAt - launched, host, helpers };
  } finally {
    driver.kill("SIGTERM");
  }
}

const size = statSync(binary).size;
const work = mkdtempSync(join(tmpdir(), "orbisk-bench-"));
const stripped = join(work, "orbisk.stripped");
execFileSync("strip", ["-o", stripped, binary]);
console.log(`binary: ${binary}`);
console.log(`  size on disk: ${mib(size)} (${size} bytes); stripped: ${mib(statSync(stripped).size)}`);

const { display, xvfb } = await startXvfb();
try {
  const results = [];
  for (let i = 0; i < runs; i++) {
    const result = await oneRun(display, work, i);
    results.push(result);
    const helperRss = result.helpers.reduce((sum, p) => sum + p.rss, 0);
    const helperAnon = result.helpers.reduce((sum, p) => sum + p.anon, 0);
    console.log(
      `run ${i + 1}: first contentful paint ${result.firstPaintMs.toFixed(0)} ms after launch; ` +
        `RSS host ${mib(result.host?.rss ?? 0)} (anonymous ${mib(result.host?.anon ?? 0)}), ` +
        `web processes ${mib(helperRss)} (anonymous ${mib(helperAnon)}) ` +
        `(${result.helpers.map((p) => `${p.comm} ${kib(p.rss)}`).join(", ")})`,
    );
  }
  const paints = results.map((r) => r.firstPaintMs);
  const totals = results.map((r) => (r.host?.rss ?? 0) + r.helpers.reduce((s, p) => s + p.rss, 0));
  console.log(`cold start to first contentful paint: first run ${paints[0].toFixed(0)} ms, ` +
    `median ${median(paints).toFixed(0)} ms, min ${Math.min(...paints).toFixed(0)} ms over ${runs} runs`);
  console.log(`resident memory after start (host + web processes): median ${mib(median(totals))}`);
} finally {
  xvfb.kill("SIGTERM");
  rmSync(work, { recursive: true, force: true });
}
