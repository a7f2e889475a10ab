// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installBridge } from "./testing/fake-bridge";

/** A page notification constructor that records what was shown. */
function installNotification(permission: NotificationPermission, answer: NotificationPermission = permission) {
  const shown: { title: string; options?: NotificationOptions }[] = [];
  const requests = { count: 0 };
  class FakeNotification {
    readonly title: string;
    static permission = permission;
    static async requestPermission() {
      requests.count += 1;
      FakeNotification.permission = answer;
      return answer;
    }
    constructor(title: string, options?: NotificationOptions) {
      this.title = title;
      shown.push(options === undefined ? { title } : { title, options });
    }
  }
  Object.defineProperty(window, "Notification", { value: FakeNotification, configurable: true, writable: true });
  return { shown, requests };
}

beforeEach(() => {
  vi.resetModules();
  vi.spyOn(document, "hasFocus").mockReturnValue(false);
});

afterEach(() => {
  delete window.__ORBISK_INTERNALS__;
  delete window.__ORBISK__;
  Reflect.deleteProperty(window, "Notification");
});

describe("isDesktopHost", () => {
  it.each([
    ["no bridge object", () => {}, false],
    ["the internal bridge", () => installBridge({}), true],
    ["the public bridge", () => (window.__ORBISK__ = { invoke: async () => null, convertFileSrc: (p: string) => p }), true],
  ])("with %s answers %s", async (_name, setup, expected) => {
    setup();
    const { isDesktopHost } = await import("./host");
    expect(isDesktopHost()).toBe(expected);
  });
});

describe("Channel", () => {
  it.each([
    ["in order", [0, 1, 2, "end3"], [0, 1, 2]],
    ["out of order", [2, 0, "end3", 1], [0, 1, 2]],
    ["end marker first", ["end2", 1, 0], [0, 1]],
    ["a late duplicate is ignored", [0, 0, 1, "end2"], [0, 1]],
  ])("delivers %s strictly by index", async (_name, frames, expected) => {
    const { callbacks } = installBridge({});
    const { Channel } = await import("./invoke");
    const delivered: number[] = [];
    const channel = new Channel<number>((n) => delivered.push(n));
    const callback = callbacks.get(channel.id);
    expect(callback).toBeDefined();
    for (const frame of frames) {
      if (typeof frame === "string") callback?.({ index: Number(frame.slice(3)), end: true });
      else callback?.({ index: frame, message: frame });
    }
    expect(delivered).toEqual(expected);
    expect(callbacks.has(channel.id)).toBe(false);
  });

  it("stays registered until every message before the end marker arrived", async () => {
    const { callbacks } = installBridge({});
    const { Channel } = await import("./invoke");
    const channel = new Channel<string>();
    callbacks.get(channel.id)?.({ index: 1, end: true });
    expect(callbacks.has(channel.id)).toBe(true);
    expect(JSON.stringify({ onEvent: channel })).toBe(`{"onEvent":"__CHANNEL__:${channel.id}"}`);
  });
});

describe("invoke outside the host", () => {
  it("rejects with a text instead of throwing", async () => {
    const { invoke } = await import("./invoke");
    await expect(invoke("recorder/start")).rejects.toMatch(/not available/);
  });
});

describe("sendDesktopNotification inside the host", () => {
  it("asks once, caches the answer and shows through the page's notification", async () => {
    const bridge = installBridge({ "notifications/is-permission-granted": () => null });
    const page = installNotification("default", "granted");
    const { sendDesktopNotification } = await import("./notify");
    await sendDesktopNotification("Sam", "hello");
    await sendDesktopNotification("Sam", "again");
    expect(page.shown).toEqual([
      { title: "Sam", options: { body: "hello" } },
      { title: "Sam", options: { body: "again" } },
    ]);
    expect(page.requests.count).toBe(1);
    expect(bridge.calls.map((c) => c.operation)).toEqual(["notifications/is-permission-granted"]);
  });

  it("keeps a refusal for the rest of the process", async () => {
    installBridge({ "notifications/is-permission-granted": () => false });
    const page = installNotification("default", "denied");
    const { sendDesktopNotification } = await import("./notify");
    await sendDesktopNotification("one");
    (window.Notification as unknown as { permission: string }).permission = "granted";
    await sendDesktopNotification("two");
    expect(page.shown).toEqual([]);
    expect(page.requests.count).toBe(1);
  });

  it("uses a decided page permission without asking the host", async () => {
    const bridge = installBridge({});
    const page = installNotification("granted");
    const { sendDesktopNotification } = await import("./notify");
    await sendDesktopNotification("Ada");
    expect(page.shown).toEqual([{ title: "Ada", options: {} }]);
    expect(bridge.calls).toEqual([]);
  });

  it("logs a warning and caches false when the permission check fails", async () => {
    installBridge({}); // every operation refused
    const page = installNotification("default", "granted");
    page.requests.count = 0;
    window.Notification.requestPermission = () => Promise.reject(new Error("refused"));
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const { sendDesktopNotification, ensureNotificationPermission } = await import("./notify");
    await sendDesktopNotification("x");
    expect(await ensureNotificationPermission()).toBe(false);
    expect(warn.mock.calls[0]?.[0]).toMatch(/^\[os-notifications\]/);
    expect(page.shown).toEqual([]);
  });

  it.each([
    ["an empty title", "", false],
    ["a focused window", "Sam", true],
  ])("shows nothing for %s", async (_name, title, focused) => {
    vi.spyOn(document, "hasFocus").mockReturnValue(focused);
    const bridge = installBridge({ "notifications/is-permission-granted": () => true });
    const page = installNotification("granted");
    const { sendDesktopNotification } = await import("./notify");
    await sendDesktopNotification(title, "body");
    expect(page.shown).toEqual([]);
    expect(bridge.calls).toEqual([]);
  });
});

describe("sendDesktopNotification in a browser", () => {
  it.each([
    ["granted", "granted", 1, 0],
    ["default answered granted", "default", 1, 1],
    ["denied", "denied", 0, 0],
  ] as const)("with permission %s", async (_name, permission, shownCount, asked) => {
    const page = installNotification(permission, "granted");
    const { sendDesktopNotification } = await import("./notify");
    await sendDesktopNotification("Sam", "hi");
    expect(page.shown).toHaveLength(shownCount);
    expect(page.requests.count).toBe(asked);
  });

  it("asks the browser only once per process", async () => {
    const page = installNotification("default", "default");
    const { sendDesktopNotification, askNotificationPermissionEarly } = await import("./notify");
    await askNotificationPermissionEarly();
    await sendDesktopNotification("Sam");
    await askNotificationPermissionEarly();
    expect(page.requests.count).toBe(1);
    expect(page.shown).toEqual([]);
  });
});

describe("openExternal", () => {
  it("sends the link to the host's opener", async () => {
    const bridge = installBridge({ "opener/open-url": () => null });
    const open = vi.spyOn(window, "open").mockReturnValue(null);
    const { openExternal } = await import("./open-external");
    await openExternal("https://orbisk.dev/signup");
    expect(bridge.calls).toEqual([{ operation: "opener/open-url", args: { url: "https://orbisk.dev/signup" } }]);
    expect(open).not.toHaveBeenCalled();
  });

  it.each([
    ["the host refuses", true],
    ["outside the host", false],
  ])("opens a new browsing window, cut off from this one, when %s", async (_name, inHost) => {
    if (inHost) installBridge({});
    const open = vi.spyOn(window, "open").mockReturnValue(null);
    vi.spyOn(console, "error").mockImplementation(() => {});
    const { openExternal } = await import("./open-external");
    await openExternal("https://orbisk.dev");
    expect(open).toHaveBeenCalledWith("https://orbisk.dev", "_blank", "noopener,noreferrer");
  });
});

describe("recorder and relaunch", () => {
  it("passes the host's rejection text through and answers the file path", async () => {
    let running = false;
    installBridge({
      "recorder/start": () => {
        if (running) throw "Recording is already in progress.";
        running = true;
        return null;
      },
      "recorder/stop": () => (running ? "/data/recordings/20260101120000.wav" : null),
    });
    const { startRecording, stopRecording, recordingUrl } = await import("./recorder");
    await startRecording();
    await expect(startRecording()).rejects.toBe("Recording is already in progress.");
    const path = await stopRecording();
    expect(path).toBe("/data/recordings/20260101120000.wav");
    expect(recordingUrl(path)).toBe("orbisk-file://localhost/%2Fdata%2Frecordings%2F20260101120000.wav");
  });

  it("relaunch invokes process/restart", async () => {
    const bridge = installBridge({ "process/restart": () => null });
    const { relaunch } = await import("./relaunch");
    await relaunch();
    expect(bridge.calls.map((c) => c.operation)).toEqual(["process/restart"]);
  });
});
