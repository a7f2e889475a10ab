/**
 * Drives the real desktop host (build/bin/orbisk) under a private Xvfb display
 * through Debian's WebKitWebDriver. WebDriver is plain HTTP, so this is fetch.
 * Optionally runs everything under host/tests/with-pulseaudio so the recorder
 * has a real sound server with a sine-wave source.
 */
import { spawn, type ChildProcess } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { freePort } from "../../../support/orbisk-service";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

export const REPO = resolve(__dirname, "../../../..");
export const HOST_BINARY = process.env.ORBISK_HOST_BINARY ?? join(REPO, "build/bin/orbisk");

export interface HostSession {
  /** Navigates the window to `url` and waits for the load. */
  navigate(url: string): Promise<void>;
  /** Runs `script` (a function body) in the page and answers its return value. */
  execute<T>(script: string, ...args: unknown[]): Promise<T>;
  /** Runs `script` with a last argument `done` to call with the answer. */
  executeAsync<T>(script: string, ...args: unknown[]): Promise<T>;
  /** Finds an element by CSS selector and clicks it the way a user would. */
  click(selector: string): Promise<void>;
  /** Clicks the element while holding a modifier key ("Control", "Shift", "Alt" or "Meta"). */
  clickWithKey(selector: string, key: "Control" | "Shift" | "Alt" | "Meta"): Promise<void>;
  /** The URLs that the desktop's default browser was asked to open. */
  openedUrls(): string[];
  /** The per-user data folder the host runs with. */
  dataHome: string;
  close(): Promise<void>;
}

function startXvfb(): Promise<{ display: string; process: ChildProcess }> {
  return new Promise((resolveDisplay, reject) => {
    const xvfb = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"], {
      stdio: ["ignore", "ignore", "ignore", "pipe"],
    });
    let text = "";
    const fd3 = xvfb.stdio[3];
    if (!fd3) return reject(new Error("Xvfb: no display pipe"));
    fd3.on("data", (chunk: Buffer) => {
      text += chunk.toString();
      if (text.includes("\n")) resolveDisplay({ display: `:${text.trim()}`, process: xvfb });
    });
    xvfb.on("exit", (code) => reject(new Error(`Xvfb exited with ${code}`)));
  });
}

/**
 * A desktop entry that records each URL it is asked to open, made the
 * default handler of http, https, mailto and tel for the host's session.
 */
function installRecordingBrowser(dataHome: string, configHome: string, log: string): void {
  mkdirSync(join(dataHome, "applications"), { recursive: true });
  mkdirSync(configHome, { recursive: true });
  const script = join(dataHome, "record-url.sh");
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${log}'\n`, { mode: 0o755 });
  writeFileSync(
    join(dataHome, "applications", "orbisk-test-browser.desktop"),
    [
      "[Desktop Entry]",
      "Type=Application",
      "Name=Orbisk test browser",
      `Exec=${script} %u`,
      "MimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;x-scheme-handler/tel;",
      "",
    ].join("\n"),
  );
  writeFileSync(
    join(configHome, "mimeapps.list"),
    [
      "[Default Applications]",
      ...["http", "https", "mailto", "tel"].map((s) => `x-scheme-handler/${s}=orbisk-test-browser.desktop`),
      "",
    ].join("\n"),
  );
}

async function waitFor<T>(what: string, probe: () => Promise<T | undefined>, timeoutMs = 20_000): Promise<T> {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    try {
      const value = await probe();
      if (value !== undefined) return value;
    } catch {
      // not ready yet
    }
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

export async function startHost(
  options: { withPulseAudio?: boolean; args?: string[]; binary?: string } = {},
): Promise<HostSession> {
  const work = mkdtempSync(join(tmpdir(), "orbisk-host-e2e-"));
  const dataHome = join(work, "data");
  const configHome = join(work, "config");
  const openedLog = join(work, "opened-urls.txt");
  installRecordingBrowser(dataHome, configHome, openedLog);
  writeFileSync(openedLog, "");

  const xvfb = await startXvfb();
  const port = await freePort();
  const env: NodeJS.ProcessEnv = {
    ...process.env,
    DISPLAY: xvfb.display,
    XDG_DATA_HOME: dataHome,
    XDG_CONFIG_HOME: configHome,
    XDG_CACHE_HOME: join(work, "cache"),
    XDG_DATA_DIRS: "/usr/share",
  };
  delete env.WAYLAND_DISPLAY;
  const command = options.withPulseAudio
    ? [join(REPO, "host/tests/with-pulseaudio"), "WebKitWebDriver", `--port=${port}`]
    : ["WebKitWebDriver", `--port=${port}`];
  const driver = spawn(command[0] as string, command.slice(1), { env, stdio: "ignore", detached: true });
  const base = `http://127.0.0.1:${port}`;

  const stopProcesses = () => {
    // The driver runs in its own process group (with the sound server when there is one).
    try {
      if (driver.pid) process.kill(-driver.pid, "SIGTERM");
    } catch {
      // already gone
    }
    xvfb.process.kill("SIGTERM");
    rmSync(work, { recursive: true, force: true });
  };

  async function request<T>(method: string, path: string, body?: unknown): Promise<T> {
    const response = await fetch(`${base}${path}`, {
      method,
      headers: { "content-type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const answer = (await response.json()) as { value: T & { error?: string; message?: string } };
    if (!response.ok) throw new Error(`WebDriver ${method} ${path}: ${answer.value.error} ${answer.value.message}`);
    return answer.value;
  }

  let sessionId: string;
  try {
    await waitFor("WebKitWebDriver", async () => {
      const status = await request<{ ready: boolean }>("GET", "/status");
      return status.ready ? true : undefined;
    });
    const created = await request<{ sessionId: string }>("POST", "/session", {
      capabilities: {
        alwaysMatch: {
          "webkitgtk:browserOptions": { binary: options.binary ?? HOST_BINARY, args: ["--automation", ...(options.args ?? [])] },
        },
      },
    });
    sessionId = created.sessionId;
  } catch (error) {
    stopProcesses();
    throw error;
  }
  const session = `/session/${sessionId}`;

  return {
    dataHome,
    async navigate(url) {
      await request("POST", `${session}/url`, { url });
    },
    execute(script, ...args) {
      return request("POST", `${session}/execute/sync`, { script, args });
    },
    executeAsync(script, ...args) {
      return request("POST", `${session}/execute/async`, { script, args });
    },
    async click(selector) {
      const element = await request<Record<string, string>>("POST", `${session}/element`, {
        using: "css selector",
        value: selector,
      });
      const id = Object.values(element)[0];
      await request("POST", `${session}/element/${id}/click`, {});
    },
    async clickWithKey(selector, key) {
      const element = await request<Record<string, string>>("POST", `${session}/element`, {
        using: "css selector",
        value: selector,
      });
      const code = { Control: "\uE009", Shift: "\uE008", Alt: "\uE00A", Meta: "\uE03D" }[key];
      await request("POST", `${session}/actions`, {
        actions: [
          {
            type: "key",
            id: "keyboard",
            actions: [{ type: "keyDown", value: code }, { type: "pause" }, { type: "pause" }, { type: "pause" }, { type: "keyUp", value: code }],
          },
          {
            type: "pointer",
            id: "mouse",
            parameters: { pointerType: "mouse" },
            actions: [
              { type: "pause" },
              { type: "pointerMove", origin: element, x: 0, y: 0 },
              { type: "pointerDown", button: 0 },
              { type: "pointerUp", button: 0 },
              { type: "pause" },
            ],
          },
        ],
      });
      await request("DELETE", `${session}/actions`);
    },
    openedUrls() {
      return readFileSync(openedLog, "utf8").split("\n").filter(Boolean);
    },
    async close() {
      try {
        await request("DELETE", session);
      } catch {
        // the window may already be gone
      } finally {
        stopProcesses();
      }
    },
  };
}

/** Polls `probe` in the test until it answers something other than undefined. */
export { waitFor };
