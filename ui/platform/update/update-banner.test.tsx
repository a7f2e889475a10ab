// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installBridge } from "../testing/fake-bridge";


function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

const offered = { rid: 7, currentVersion: "0.1.86", version: "0.1.87", date: "2026-12-01T10:00:00Z", body: "Faster", rawJson: {} };

/** A fresh process: new update state, new banner, already-checked cleared. */
async function renderBanner() {
  // The lazily loaded wrappers, loaded ahead so that only fake time passes in the tests.
  await Promise.all([import("../plugins/updater"), import("../relaunch"), import("../plugins/process")]);
  const { UpdateBanner } = await import("./update-banner");
  return render(<UpdateBanner />);
}

const banner = () => screen.queryByTestId("update-banner");
const advance = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));
const countOf = (calls: { operation: string }[], operation: string) => calls.filter((c) => c.operation === operation).length;

beforeEach(() => {
  vi.resetModules();
  vi.useFakeTimers();
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  delete window.__ORBISK_INTERNALS__;
});

describe("UpdateBanner", () => {
  it("checks once 3 s after start; a 204 shows \"You're up to date!\" for 2.5 s, then hides for good", async () => {
    const { calls } = installBridge({ "updater/check": () => null });
    const view = await renderBanner();
    await advance(2999);
    expect(countOf(calls, "updater/check")).toBe(0);
    expect(banner()).toBeNull();

    await advance(1);
    expect(countOf(calls, "updater/check")).toBe(1);
    expect(screen.getByText("You're up to date!")).toBeInTheDocument();
    expect(banner()).toHaveAttribute("data-visible", "true");

    await advance(2499);
    expect(banner()).toHaveAttribute("data-visible", "true");
    await advance(1);
    expect(banner()).toHaveAttribute("data-visible", "false"); // fading out
    await advance(300);
    expect(banner()).toBeNull();

    // No second check, not even when the banner is mounted again.
    view.unmount();
    const { UpdateBanner } = await import("./update-banner");
    render(<UpdateBanner />);
    await advance(60_000);
    expect(countOf(calls, "updater/check")).toBe(1);
    expect(banner()).toBeNull();
  });

  it("shows \"Checking for updates...\" from the next frame while the check runs", async () => {
    const answer = deferred<null>();
    installBridge({ "updater/check": () => answer.promise });
    await renderBanner();
    await advance(3000);
    expect(screen.getByText("Checking for updates...")).toBeInTheDocument();
    await advance(20);
    expect(banner()).toHaveAttribute("data-visible", "true");
    answer.resolve(null);
    await advance(0);
    expect(screen.getByText("You're up to date!")).toBeInTheDocument();
  });

  it("closing \"Checking for updates...\" ignores the late answer for the rest of the process", async () => {
    const answer = deferred<typeof offered>();
    const { calls } = installBridge({ "updater/check": () => answer.promise });
    const { appUpdate } = await import("./update-state");
    await renderBanner();
    await advance(3000);
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    expect(banner()).toHaveAttribute("data-visible", "false");
    await advance(300);
    expect(banner()).toBeNull();

    answer.resolve(offered);
    await advance(60_000);
    expect(banner()).toBeNull();
    expect(screen.queryByText(/Update v/)).toBeNull();
    expect(appUpdate.store.getState()).toMatchObject({ updateAvailable: false, updateInfo: null, isChecking: false });
    expect(countOf(calls, "updater/check")).toBe(1);
  });

  it("a download without a length stays at 0% until \"Finished\", then relaunches", async () => {
    const install = deferred<null>();
    const started = { event: "Started", data: {} };
    const chunk = { event: "Progress", data: { chunkLength: 4096 } };
    let channelArgs: Record<string, unknown> = {};
    const { calls, sendFrames } = installBridge({
      "updater/check": () => offered,
      "updater/download-and-install": (args) => {
        expect(args.rid).toBe(7);
        channelArgs = args;
        sendFrames(args, [started, chunk, chunk, chunk], false);
        return install.promise;
      },
      "process/restart": () => new Promise(() => {}),
    });
    await renderBanner();
    await advance(3000);
    expect(screen.getByText("Update v0.1.87 available")).toBeInTheDocument();

    fireEvent.click(screen.getByRole("button", { name: "Install & Restart" }));
    await advance(0);
    expect(screen.getByText("Downloading v0.1.87...")).toBeInTheDocument();
    expect(screen.getByText("0%")).toBeInTheDocument();
    expect(screen.getByRole("progressbar")).toHaveAttribute("aria-valuenow", "0");

    sendFrames(channelArgs, [started, chunk, chunk, chunk, { event: "Finished" }]);
    await advance(0);
    expect(screen.getByText("100%")).toBeInTheDocument();
    expect(countOf(calls, "process/restart")).toBe(0);

    install.resolve(null);
    await advance(0);
    expect(countOf(calls, "process/restart")).toBe(1);
  });

  it.each([
    ["with a length", 16384, ["25%", "50%", "100%"]],
    ["without a length", undefined, ["0%", "0%", "100%"]],
  ])("reports progress %s", async (_name, contentLength, shown) => {
    const frames = [
      { event: "Started", data: contentLength === undefined ? {} : { contentLength } },
      { event: "Progress", data: { chunkLength: 4096 } },
      { event: "Progress", data: { chunkLength: 4096 } },
      { event: "Finished" },
    ];
    const step = deferred<null>();
    let channelArgs: Record<string, unknown> = {};
    const { sendFrames } = installBridge({
      "updater/check": () => offered,
      "updater/download-and-install": (args) => {
        channelArgs = args;
        return step.promise;
      },
      "process/restart": () => new Promise(() => {}),
    });
    await renderBanner();
    await advance(3000);
    fireEvent.click(screen.getByRole("button", { name: "Install & Restart" }));
    await advance(0);
    const seen: string[] = [];
    for (let n = 2; n <= 4; n++) {
      sendFrames(channelArgs, frames.slice(0, n), false);
      await advance(0);
      seen.push(screen.getByText(/^\d+%$/).textContent ?? "");
    }
    expect(seen).toEqual(shown);
  });

  it("shows a failed installation's text with \"Retry\", which downloads again", async () => {
    let attempts = 0;
    const { calls } = installBridge({
      "updater/check": () => offered,
      "updater/download-and-install": () => {
        attempts += 1;
        throw "the update's signature does not match its content";
      },
    });
    await renderBanner();
    await advance(3000);
    fireEvent.click(screen.getByRole("button", { name: "Install & Restart" }));
    await advance(0);
    expect(screen.getByText("the update's signature does not match its content")).toBeInTheDocument();
    expect(screen.getByText("Update v0.1.87 available")).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Install & Restart" })).toBeNull();

    fireEvent.click(screen.getByRole("button", { name: "Retry" }));
    await advance(0);
    expect(attempts).toBe(2);
    expect(countOf(calls, "process/restart")).toBe(0);
  });

  it("closing an offered update hides it for the rest of the process", async () => {
    installBridge({ "updater/check": () => offered });
    await renderBanner();
    await advance(3000);
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    await advance(300);
    expect(banner()).toBeNull();
    await advance(60_000);
    expect(banner()).toBeNull();
  });

  it("a failed check records its message and still ends with \"You're up to date!\"", async () => {
    installBridge({
      "updater/check": () => {
        throw "update endpoint did not respond with a successful status code";
      },
    });
    const { appUpdate } = await import("./update-state");
    await renderBanner();
    await advance(3000);
    expect(screen.getByText("You're up to date!")).toBeInTheDocument();
    expect(appUpdate.store.getState().error).toBe("update endpoint did not respond with a successful status code");
  });

  it("a build without an update key says that updates are not configured, then hides for good", async () => {
    installBridge({
      "updater/check": () => {
        throw "updates are not configured: this build has no key to verify updates with";
      },
    });
    const { appUpdate } = await import("./update-state");
    await renderBanner();
    await advance(3000);
    expect(screen.getByText("Updates are not configured for this build")).toBeInTheDocument();
    expect(screen.queryByText("You're up to date!")).toBeNull();
    expect(screen.queryByText("Install & Restart")).toBeNull();
    expect(appUpdate.store.getState()).toMatchObject({ notConfigured: true, updateAvailable: false });
    await advance(2500 + 300);
    expect(banner()).toBeNull();
    await advance(60_000);
    expect(banner()).toBeNull();
  });

  it("does nothing outside the desktop host", async () => {
    await renderBanner();
    await advance(60_000);
    expect(banner()).toBeNull();
    expect(console.log).toHaveBeenCalledWith("[useAppUpdate] Not running inside the desktop host, skipping update check");
  });
});
