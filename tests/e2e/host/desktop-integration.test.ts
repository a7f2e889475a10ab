/**
 * The host as a desktop application under Xvfb, against the real service:
 * one instance per user (a second launch hands its link to the running
 * window, which comes forward, and ends with 0), links into the interface
 * ("orbisk://invite/<token>", "orbisk://channel/<workspace>/<channel>"),
 * hostile links that change nothing, the shell's read-only queries, and the
 * window's place kept across restarts.
 */
import { execFile } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { apiSignIn, createChannel, DEMO, type ApiSession } from "../support/chat-session";
import { startE2eService, type E2eService } from "../support/service";
import { APP, buildE2eHost, focusWindow, routePath, signIn, windowIds } from "./support/desktop-suite";
import { startHost, waitFor, type HostSession } from "./support/host-driver";

let binary: string;
let service: E2eService;
let host: HostSession;
let demo: ApiSession;

beforeAll(async () => {
  binary = buildE2eHost();
  service = await startE2eService();
  demo = await apiSignIn(service, DEMO);
  host = await startHost({ binary, sessionBus: true });
}, 900_000);

afterAll(async () => {
  await host?.close();
  await service?.stop();
});

/** Launches the host a second time, as the desktop does for a link, and answers how it ended. */
function launchAgain(args: string[]): Promise<{ code: number | null; stdout: string }> {
  return new Promise((resolveRun) => {
    const child = execFile(binary, args, { env: host.env, timeout: 30_000 }, (_error, stdout) => {
      resolveRun({ code: child.exitCode, stdout });
    });
  });
}

const href = () => host.execute<string>("return location.href");
const search = async () => new URL((await href()).replace(/^orbisk:/, "http:")).searchParams;
const ignoredLinks = () => host.hostLog().split("\n").filter((line) => line.includes("ignored the link")).length;

/** Calls a native operation from the page and answers {ok, value} or {ok: false, error}. */
function invoke(operation: string, args: Record<string, unknown> = {}) {
  return host.executeAsync<{ ok: boolean; value?: unknown; error?: string }>(
    `const [operation, args, done] = arguments;
     window.__ORBISK_INTERNALS__.invoke(operation, args).then(
       (value) => done({ ok: true, value }),
       (error) => done({ ok: false, error: String(error) }));`,
    operation,
    args,
  );
}

describe("one window per user", () => {
  it("a second launch with an invitation link brings the window forward, routes it to the invitation and ends with 0", async () => {
    await waitFor("the sign-in screen", async () => ((await routePath(host)) === "/login" ? true : undefined));
    await focusWindow(host, false);

    const token = `desktopLinkToken${Date.now()}`;
    const second = await launchAgain([`orbisk://invite/${token}`]);
    expect(second.code).toBe(0);
    expect(second.stdout).toContain("already running");

    // Signed out, an invitation that the service does not know leads to sign-up with it (by way
    // of "/", where the link lands and the invitation is looked up).
    await waitFor("sign-up with the invitation", async () =>
      (await routePath(host)) === "/signup" && (await search()).get("inviteToken") === token ? true : undefined,
    );
    await waitFor("the window to have the focus", async () => ((await host.execute<boolean>("return document.hasFocus()")) ? true : undefined));
    expect(windowIds(host)).toHaveLength(1);
    expect(host.hostLog()).not.toContain(token);
  });

  it("hostile links change nothing and each leaves one log line", async () => {
    await host.navigate(`${APP}/login`);
    await waitFor("the sign-in screen", async () => ((await routePath(host)) === "/login" ? true : undefined));
    const before = await href();
    const hostile = [
      "orbisk://invite/../../login",
      "orbisk://invite/%2e%2e%2fselect-workspace",
      "orbisk://localhost/select-workspace",
      "orbisk://invite/abc?next=https://evil.example/",
      "orbisk://invite/abc#fragment",
      `orbisk://invite/${"a".repeat(201)}`,
      "orbisk://invite/<img src=x onerror=alert(1)>",
      "orbisk://invite/abc def",
      "orbisk://channel/1",
      "orbisk://channel/1/2/3",
      "orbisk://settings/profile",
      "orbisk:javascript:alert(1)",
      "orbisk://user@invite/abc",
    ];
    for (const link of hostile) {
      const seen = ignoredLinks();
      const second = await launchAgain([link]);
      expect(second.code, link).toBe(0);
      await waitFor(`the log line for ${link}`, () => (ignoredLinks() === seen + 1 ? true : undefined));
      expect(await href(), link).toBe(before);
    }
  });

  it("a channel link opens that channel in the signed-in workspace", async () => {
    const channel = await createChannel(service, demo, `linked-${Date.now()}`);
    await signIn(host, DEMO);
    await waitFor("the workspace shell", async () =>
      (await host.execute<boolean>(`return !!document.querySelector('[data-testid="workspace-shell"]')`)) || undefined,
    );
    expect((await search()).get("channelId")).not.toBe(channel);

    const second = await launchAgain([`orbisk://channel/${demo.orgId}/${channel}`]);
    expect(second.code).toBe(0);
    await waitFor("the linked channel", async () => ((await search()).get("channelId") === channel ? true : undefined));
    await waitFor("its timeline", async () =>
      (await host.execute<boolean>(`return !!document.querySelector('[data-chat-area="${channel}"] [role="log"]')`)) || undefined,
    );
  });
});

describe("shell queries", () => {
  it.each([
    ["window/title", {}, "Orbisk"],
    ["window/inner-size", {}, { width: 1100, height: 900 }],
    ["webview/webview-size", {}, { width: 1100, height: 900 }],
    ["window/scale-factor", {}, 1],
    ["window/is-visible", {}, true],
    ["window/is-fullscreen", {}, false],
    ["window/is-minimized", {}, false],
    ["window/is-resizable", {}, true],
    ["window/theme", {}, "light"],
    ["window/primary-monitor", {}, expect.objectContaining({ size: { width: 1280, height: 1024 }, position: { x: 0, y: 0 }, scaleFactor: 1 })],
    ["window/available-monitors", {}, [expect.objectContaining({ size: { width: 1280, height: 1024 } })]],
    ["window/monitor-from-point", { x: 5000, y: 5000 }, null],
    ["app/name", {}, "Orbisk"],
    ["app/version", {}, "0.1.86"],
    ["app/shell-version", {}, expect.stringMatching(/^WebKitGTK \d+\.\d+\.\d+$/)],
    ["path/join", { paths: ["a", "b/../c", "d.txt"] }, "a/c/d.txt"],
    ["path/basename", { path: "/x/y/voice.wav", ext: ".wav" }, "voice"],
  ])("%s answers its real value", async (operation, args, expected) => {
    const answer = await invoke(operation, args);
    expect(answer).toEqual({ ok: true, value: expected });
  });

  it("answers the app's own folders under the user's XDG folders", async () => {
    const folders = {
      appData: join(host.dataHome, "com.orbisk.desktop"),
      appConfig: join(host.configHome, "com.orbisk.desktop"),
      appLog: join(host.dataHome, "com.orbisk.desktop/logs"),
    };
    for (const [directory, path] of Object.entries(folders)) {
      expect(await invoke("path/resolve-directory", { directory })).toEqual({ ok: true, value: path });
    }
    const cache = await invoke("path/resolve-directory", { directory: "appCache" });
    expect(cache.value).toMatch(/\/cache\/com\.orbisk\.desktop$/);
  });

  it("the window's position and monitor agree with the X server", async () => {
    const rect = await host.windowRect();
    expect(await invoke("window/outer-position")).toEqual({ ok: true, value: { x: rect.x, y: rect.y } });
    // Without a window manager there is no frame: the web view starts where the window does.
    expect(await invoke("window/inner-position")).toEqual({ ok: true, value: { x: rect.x, y: rect.y } });
    expect((await invoke("window/current-monitor")).value).toMatchObject({ name: expect.any(String), size: { width: 1280, height: 1024 } });
  });

  it.each([
    ["menu/set-as-app-menu", /only on macOS/],
    ["tray/set-icon-as-template", /only on macOS/],
  ])("%s says why it does not apply on Linux", async (operation, text) => {
    const answer = await invoke(operation);
    expect(answer.ok).toBe(false);
    expect(answer.error).toMatch(text);
  });
});

describe("the window's place across restarts", () => {
  let work: string;
  const stateFile = () => join(work, "config/com.orbisk.desktop/window-state.json");
  const start = () => startHost({ binary, sessionBus: true, workDir: work });

  beforeAll(() => {
    work = mkdtempSync(join(tmpdir(), "orbisk-window-state-"));
  });
  afterAll(() => rmSync(work, { recursive: true, force: true }));

  it("reopens where it was closed, and at the default size after a corrupt or off-screen record", async () => {
    const first = await start();
    try {
      await first.setWindowRect({ x: 130, y: 70, width: 900, height: 640 });
      await waitFor("the moved window", async () => {
        const rect = await first.windowRect();
        return rect.x === 130 && rect.y === 70 && rect.width === 900 ? true : undefined;
      });
    } finally {
      await first.close();
    }
    await waitFor("the saved window state", () => (existsSync(stateFile()) ? true : undefined));
    expect(JSON.parse(readFileSync(stateFile(), "utf8"))).toMatchObject({ x: 130, y: 70, width: 900, height: 640, maximized: false });

    const second = await start();
    try {
      expect(await second.windowRect()).toEqual({ x: 130, y: 70, width: 900, height: 640 });
    } finally {
      await second.close();
    }

    for (const record of ["{ not json", JSON.stringify({ width: 800, height: 600, x: 5000, y: 5000, maximized: false })]) {
      mkdirSync(join(work, "config/com.orbisk.desktop"), { recursive: true });
      writeFileSync(stateFile(), record);
      const again = await start();
      try {
        const rect = await again.windowRect();
        const corrupt = record.startsWith("{ not");
        expect(rect.width, record).toBe(corrupt ? 1100 : 800);
        expect(rect.x, record).toBeLessThan(1280 - 100);
        expect(rect.y, record).toBeLessThan(1024 - 40);
      } finally {
        await again.close();
      }
    }
  }, 180_000);
});
