/**
 * Drives the real desktop host (build/bin/orbisk) under a private Xvfb display
 * through Debian's WebKitWebDriver. WebDriver is plain HTTP, so this is fetch.
 * Optionally runs everything under host/tests/with-pulseaudio so the recorder
 * has a real sound server with a sine-wave source. The pieces (the display,
 * the WebDriver session, waiting on a condition) are exported for suites that
 * start the host their own way.
 */
import { spawn, type ChildProcess } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { freePort } from "../../../support/orbisk-service";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

export const REPO = resolve(__dirname, "../../../..");
export const HOST_BINARY = process.env.ORBISK_HOST_BINARY ?? join(REPO, "build/bin/orbisk");

export interface DriverSession {
  /** Navigates the window to `url` and waits for the load. */
  navigate(url: string): Promise<void>;
  /** Runs `script` (a function body) in the page and answers its return value. */
  execute<T>(script: string, ...args: unknown[]): Promise<T>;
  /** Runs `script` with a last argument `done` to call with the answer. */
  executeAsync<T>(script: string, ...args: unknown[]): Promise<T>;
  /** Finds an element by CSS selector and clicks it the way a user would. */
  click(selector: string): Promise<void>;
  /** Finds an element by XPath and clicks it the way a user would. */
  clickXPath(xpath: string): Promise<void>;
  /** Clicks the element while holding a modifier key ("Control", "Shift", "Alt" or "Meta"). */
  clickWithKey(selector: string, key: "Control" | "Shift" | "Alt" | "Meta"): Promise<void>;
  /** Types into the element as keystrokes (after emptying it when `clear`); "\uE007" is Enter. */
  type(selector: string, text: string, options?: { clear?: boolean }): Promise<void>;
  /** The window's outer place and size as WebDriver reports them. */
  windowRect(): Promise<WindowRect>;
  /** Moves and resizes the window the way a user would. */
  setWindowRect(rect: Partial<WindowRect>): Promise<WindowRect>;
  /** Ends the WebDriver session (the host's window closes with it). */
  end(): Promise<void>;
}

export interface WindowRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface HostSession extends DriverSession {
  /** The URLs that the desktop's default browser was asked to open. */
  openedUrls(): string[];
  /** The per-user data folder the host runs with. */
  dataHome: string;
  /** The X display the window is on (for X tools such as xprop). */
  display: string;
  /** The host's own log file, as written so far. */
  hostLog(): string;
  /** The environment the host runs with (display, session bus, XDG folders), for launching it again. */
  env: NodeJS.ProcessEnv;
  /** The per-user config folder the host runs with. */
  configHome: string;
  /** The process group of the driver, the host and the host's web engine processes. */
  processGroup: number;
  close(): Promise<void>;
}

export interface StartHostOptions {
  withPulseAudio?: boolean;
  args?: string[];
  binary?: string;
  /**
   * The folder that holds the per-user data, config and cache folders. Given,
   * it is kept after close, so a later host starts where this one ended;
   * otherwise a fresh one is made and removed on close.
   */
  workDir?: string;
  /** A private D-Bus session bus for this host alone (the one instance per user is claimed there). */
  sessionBus?: boolean;
}

/** A private D-Bus session bus: its address and how to stop it. */
export function startSessionBus(): Promise<{ address: string; stop(): void }> {
  return new Promise((resolveBus, reject) => {
    const bus = spawn("dbus-daemon", ["--session", "--nofork", "--print-address=1"], { stdio: ["ignore", "pipe", "ignore"] });
    let text = "";
    bus.stdout.on("data", (chunk: Buffer) => {
      text += chunk.toString();
      const end = text.indexOf("\n");
      if (end >= 0) resolveBus({ address: text.slice(0, end).trim(), stop: () => bus.kill("SIGTERM") });
    });
    bus.on("exit", (code) => reject(new Error(`dbus-daemon exited with ${code} before it was ready`)));
  });
}

/** A private X display; Xvfb picks a free number and writes it to fd 3. */
export function startXvfb(): Promise<{ display: string; process: ChildProcess }> {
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

/** Polls `probe` until it answers something other than undefined; a probe that throws is not ready yet. */
export async function waitFor<T>(
  what: string,
  probe: () => Promise<T | undefined> | T | undefined,
  timeoutMs = 20_000,
): Promise<T> {
  const deadline = Date.now() + timeoutMs;
  let lastError: unknown;
  for (;;) {
    try {
      const value = await probe();
      if (value !== undefined) return value;
      lastError = undefined;
    } catch (error) {
      // Not ready yet, unless WebKitWebDriver has ended the session (the page's
      // process crashed or hung): then no later probe can answer.
      if (/invalid session id/.test(String(error))) throw new Error(`while waiting for ${what}: ${String(error)}`, { cause: error });
      lastError = error;
    }
    if (Date.now() > deadline) {
      throw new Error(`timed out waiting for ${what}${lastError === undefined ? "" : ` (the last probe failed: ${String(lastError)})`}`);
    }
    await new Promise((r) => setTimeout(r, 100));
  }
}

export async function startHost(options: StartHostOptions = {}): Promise<HostSession> {
  const keepWork = options.workDir !== undefined;
  const work = options.workDir ?? mkdtempSync(join(tmpdir(), "orbisk-host-e2e-"));
  const dataHome = join(work, "data");
  const configHome = join(work, "config");
  const openedLog = join(work, "opened-urls.txt");
  installRecordingBrowser(dataHome, configHome, openedLog);
  writeFileSync(openedLog, "");

  const xvfb = await startXvfb();
  const bus = options.sessionBus ? await startSessionBus() : undefined;
  const port = await freePort();
  const env: NodeJS.ProcessEnv = {
    ...process.env,
    DISPLAY: xvfb.display,
    XDG_DATA_HOME: dataHome,
    XDG_CONFIG_HOME: configHome,
    XDG_CACHE_HOME: join(work, "cache"),
    XDG_DATA_DIRS: "/usr/share",
    ...(bus ? { DBUS_SESSION_BUS_ADDRESS: bus.address } : {}),
  };
  delete env.WAYLAND_DISPLAY;
  const command = options.withPulseAudio
    ? [join(REPO, "host/tests/with-pulseaudio"), "WebKitWebDriver", `--port=${port}`]
    : ["WebKitWebDriver", `--port=${port}`];
  const driverProcess = spawn(command[0] as string, command.slice(1), { env, stdio: "ignore", detached: true });
  const base = `http://127.0.0.1:${port}`;

  const stopProcesses = () => {
    // The driver runs in its own process group (with the sound server when there is one).
    try {
      if (driverProcess.pid) process.kill(-driverProcess.pid, "SIGTERM");
    } catch {
      // already gone
    }
    xvfb.process.kill("SIGTERM");
    bus?.stop();
    if (!keepWork) rmSync(work, { recursive: true, force: true });
  };

  let driver: DriverSession;
  try {
    await waitFor("WebKitWebDriver", async () => ((await fetch(`${base}/status`)).ok ? true : undefined));
    driver = await openDriverSession(base, options.binary ?? HOST_BINARY, options.args ?? []);
  } catch (error) {
    stopProcesses();
    throw error;
  }

  return {
    ...driver,
    dataHome,
    configHome,
    env,
    display: xvfb.display,
    processGroup: driverProcess.pid ?? 0,
    openedUrls() {
      return readFileSync(openedLog, "utf8").split("\n").filter(Boolean);
    },
    hostLog() {
      const log = join(dataHome, "com.orbisk.desktop/logs/Orbisk.log");
      return existsSync(log) ? readFileSync(log, "utf8") : "";
    },
    async close() {
      try {
        await driver.end();
      } catch {
        // the window may already be gone
      } finally {
        stopProcesses();
      }
    },
  };
}

/** Marks the element given as not clicked until a click event reaches it (or a descendant). */
const WATCH_CLICK = `
  const element = arguments[0];
  element.__clickLanded = false;
  element.addEventListener("click", () => { element.__clickLanded = true; }, { capture: true, once: true });`;
/** False only while the watched element is in the page and no click has reached it. */
const CLICK_LANDED = `const element = arguments[0]; return !element.isConnected || element.__clickLanded !== false;`;

/**
 * A WebDriver session of WebKitWebDriver (listening at `base`) that starts
 * `binary` with the automation flag and `args`.
 */
export async function openDriverSession(base: string, binary: string, args: string[] = []): Promise<DriverSession> {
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

  const created = await request<{ sessionId: string }>("POST", "/session", {
    capabilities: {
      alwaysMatch: { "webkitgtk:browserOptions": { binary, args: ["--automation", ...args] } },
    },
  });
  const session = `/session/${created.sessionId}`;
  const find = (using: string, value: string) => request<Record<string, string>>("POST", `${session}/element`, { using, value });
  // Clicks the element `locate` finds once it can take the click, as a user would: while another
  // element still covers it (an overlay fading out, a view settling under load), or it is not yet
  // interactable or was replaced, it is found again and clicked again, for up to ten seconds.
  // WebDriver checks what covers the element before it clicks; an element that appears over it
  // after that check (the update banner fading in at the window's top-right corner) takes the
  // click instead, so a click the element never received is made again too.
  const clickWhenActionable = async (locate: () => Promise<Record<string, string>>) => {
    const deadline = Date.now() + 10_000;
    for (;;) {
      try {
        const element = await locate();
        const id = Object.values(element)[0];
        await request("POST", `${session}/execute/sync`, { script: WATCH_CLICK, args: [element] });
        await request("POST", `${session}/element/${id}/click`, {});
        if (await clickLanded(element)) return;
        if (Date.now() > deadline) throw new Error("the click landed on another element each time for ten seconds");
      } catch (error) {
        const transient = /click intercepted|not interactable|stale element/.test(String(error));
        if (!transient || Date.now() > deadline) throw error;
      }
      await new Promise((r) => setTimeout(r, 100));
    }
  };
  // Whether the watched element received the click. An element that is gone (the click closed
  // its dialog or left the page) took it; WebKitWebDriver answers a click once the page has
  // handled its mouse events, and a second look a moment later covers a slow page.
  const clickLanded = async (element: Record<string, string>) => {
    for (let look = 0; look < 2; look += 1) {
      if (look > 0) await new Promise((r) => setTimeout(r, 250));
      const landed = await request<boolean | null>("POST", `${session}/execute/sync`, { script: CLICK_LANDED, args: [element] }).catch(() => null);
      if (landed !== false) return true;
    }
    return false;
  };

  return {
    async navigate(url) {
      await request("POST", `${session}/url`, { url });
    },
    execute(script, ...scriptArgs) {
      return request("POST", `${session}/execute/sync`, { script, args: scriptArgs });
    },
    executeAsync(script, ...scriptArgs) {
      return request("POST", `${session}/execute/async`, { script, args: scriptArgs });
    },
    async click(selector) {
      await clickWhenActionable(() => find("css selector", selector));
    },
    async clickXPath(xpath) {
      await clickWhenActionable(() => find("xpath", xpath));
    },
    async type(selector, text, typeOptions = {}) {
      const id = Object.values(await find("css selector", selector))[0];
      if (typeOptions.clear) await request("POST", `${session}/element/${id}/clear`, {});
      await request("POST", `${session}/element/${id}/value`, { text });
    },
    async clickWithKey(selector, key) {
      const element = await find("css selector", selector);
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
    windowRect() {
      return request<WindowRect>("GET", `${session}/window/rect`);
    },
    setWindowRect(rect) {
      return request<WindowRect>("POST", `${session}/window/rect`, rect);
    },
    async end() {
      await request("DELETE", session);
    },
  };
}
