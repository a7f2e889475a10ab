// What the desktop benchmarks share (plain Node, no build step): a private
// Xvfb display, free loopback ports, the process tree from /proc, waiting on a
// condition and WebKitWebDriver's REST calls.
import { spawn } from "node:child_process";
import { readFileSync, readdirSync } from "node:fs";
import { createServer } from "node:net";

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** Polls `probe` every 100 ms until it answers a value other than undefined, null or false; throws after `timeoutMs`. */
export async function waitFor(what, probe, timeoutMs = 60_000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    try {
      const value = await probe();
      if (value !== undefined && value !== null && value !== false) return value;
    } catch {
      // not ready yet
    }
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(100);
  }
}

/** A loopback TCP port nothing listens on at the moment. */
export function freePort() {
  return new Promise((ok) => {
    const server = createServer();
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => ok(port));
    });
  });
}

/** Starts Xvfb on a display number it picks itself; answers `{ display: ":N", xvfb }` (stop it with `xvfb.kill()`). */
export function startXvfb() {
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

/**
 * Every process of the machine: `{ pid, ppid, comm, cmdline }`, plus what `more(pid)` adds
 * (read it from /proc/<pid>/… there: a process that ended meanwhile is left out).
 */
export function processTable(more = () => ({})) {
  const table = [];
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, "utf8");
      const close = stat.lastIndexOf(")");
      const comm = stat.slice(stat.indexOf("(") + 1, close);
      const ppid = Number(stat.slice(close + 2).split(" ")[1]);
      // Chromium's helpers rewrite their command line as one space-separated string.
      const cmdline = readFileSync(`/proc/${name}/cmdline`, "utf8").split(/[\0 ]+/);
      table.push({ pid: Number(name), ppid, comm, cmdline, ...more(Number(name)) });
    } catch {
      // the process ended meanwhile
    }
  }
  return table;
}

/** The children of `root` in `table`, their children, and so on (breadth first). */
export function descendants(table, root) {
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

/** One WebDriver call: answers the reply's `value`, or throws with the driver's error. */
export async function webdriver(base, method, path, body) {
  const response = await fetch(`${base}${path}`, {
    method,
    headers: { "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const answer = await response.json();
  if (!response.ok) throw new Error(`${method} ${path}: ${JSON.stringify(answer.value)}`);
  return answer.value;
}
