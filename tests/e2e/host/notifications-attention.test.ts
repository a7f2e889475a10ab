/**
 * The window's urgency hint in the real host under Xvfb: the interface asks
 * for attention when a notification arrives in the background, and the hint
 * shows in the window's X hints.
 */
import { execFileSync } from "node:child_process";
import { existsSync } from "node:fs";
import { afterAll, beforeAll, expect, it } from "vitest";
import { HOST_BINARY, startHost, waitFor, type HostSession } from "./support/host-driver";

const INVOKE = `
  const [operation, args, done] = arguments;
  window.__ORBISK_INTERNALS__.invoke(operation, args)
    .then((value) => done({ ok: value === undefined ? null : value }),
          (error) => done({ error: typeof error === "string" ? error : String(error) }));
`;
/** XUrgencyHint of the ICCCM WM_HINTS flags. */
const URGENCY = 1 << 8;

let host: HostSession;

beforeAll(async () => {
  if (!existsSync(HOST_BINARY)) throw new Error(`${HOST_BINARY} is missing: run make native`);
  host = await startHost();
}, 60_000);

afterAll(async () => {
  await host?.close();
});

/** The flags word of the window's WM_HINTS, or undefined before the window has hints. */
function hintFlags(): number | undefined {
  try {
    const out = execFileSync("xprop", ["-display", host.display, "-name", "Orbisk", "-notype", "-f", "WM_HINTS", "32x", ": $0", "WM_HINTS"], {
      encoding: "utf8",
    });
    const match = /WM_HINTS: (0x[0-9a-f]+)/i.exec(out);
    return match ? Number.parseInt(match[1] as string, 16) : undefined;
  } catch {
    return undefined;
  }
}

/** Gives the X input focus to `window` ("none": to no window), as a window manager would. */
function setInputFocus(window: string): void {
  const script = [
    "import ctypes, sys",
    "x = ctypes.CDLL('libX11.so.6')",
    "x.XOpenDisplay.restype = ctypes.c_void_p",
    "d = x.XOpenDisplay(sys.argv[1].encode())",
    "x.XSetInputFocus(ctypes.c_void_p(d), ctypes.c_ulong(int(sys.argv[2], 16)), 2, 0)",
    "x.XSync(ctypes.c_void_p(d), 0)",
  ].join("\n");
  execFileSync("python3", ["-c", script, host.display, window === "none" ? "0" : window]);
}

/** The id of our toplevel window. */
function windowId(): string | undefined {
  const tree = execFileSync("xwininfo", ["-display", host.display, "-root", "-tree"], { encoding: "utf8" });
  return /(0x[0-9a-f]+) "Orbisk"/.exec(tree)?.[1];
}

it("sets the urgency hint when asked while the window is in the background, and clears it on focus", async () => {
  const id = await waitFor("the window", async () => windowId());
  const before = await waitFor("the window's hints", async () => hintFlags());
  expect(before & URGENCY).toBe(0);

  setInputFocus("none");
  expect(await host.executeAsync(INVOKE, "window/request-attention", {})).toEqual({ ok: null });
  await waitFor("the urgency hint", async () => {
    const flags = hintFlags();
    return flags !== undefined && (flags & URGENCY) !== 0 ? true : undefined;
  });

  setInputFocus(id);
  await waitFor("the urgency hint to clear", async () => {
    const flags = hintFlags();
    return flags !== undefined && (flags & URGENCY) === 0 ? true : undefined;
  });
});

it("leaves the hint off while the window has the focus", async () => {
  const id = await waitFor("the window", async () => windowId());
  setInputFocus(id);
  expect(await host.executeAsync(INVOKE, "window/request-attention", {})).toEqual({ ok: null });
  // The host logs its decision; the hint stays off.
  await waitFor("the host's decision", async () => (/attention requested \(window focused\)/.test(host.hostLog()) ? true : undefined));
  expect((hintFlags() ?? 0) & URGENCY).toBe(0);
});
