/**
 * What the desktop suites against the real service share: the host built
 * with the end-to-end interface build (whose endpoints point at the browser
 * suites' service port) into build/e2e-host, and the steps of a user in the
 * window (signing in, opening a channel).
 */
import { execFileSync } from "node:child_process";
import { existsSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { REPO, waitFor, type DriverSession, type HostSession } from "./host-driver";

export const E2E_HOST_BUILD = join(REPO, "build/e2e-host");
export const E2E_HOST_BINARY = join(E2E_HOST_BUILD, "bin/orbisk");
export const E2E_UI_DIR = join(REPO, "build/ui-e2e");
/** The port of the service the end-to-end interface build and hosts talk to. */
export const E2E_SERVICE_PORT = 18787;
/** The interface's private origin inside the host. */
export const APP = "orbisk://localhost";
/**
 * The native build whose host libraries every end-to-end host links: build/cmake
 * of `make native`, or the folder named by ORBISK_NATIVE_BUILD.
 */
const NATIVE_BUILD = resolve(process.env.ORBISK_NATIVE_BUILD ?? join(REPO, "build/cmake"));

/** The build settings of one end-to-end host; those left out take the project's defaults. */
export interface HostVariant {
  /** The web build compiled into the host's file table. */
  uiDir: string;
  version?: string;
  /** The minisign public key (base64) the updater trusts; none when left out. */
  updaterPublicKey?: string;
}

/**
 * Builds the host with `variant`'s settings into build/e2e-host and answers its
 * binary. The host's libraries come from build/cmake (brought up to date
 * first, which is no work after `make native`), so a build here compiles only
 * the generated files that hold the settings and the interface, and switching
 * between variants recompiles and relinks just those. The binary is replaced
 * by the next build: copy it to keep it.
 */
export function buildHostVariant(variant: HostVariant): string {
  if (!existsSync(join(NATIVE_BUILD, "host-libraries.cmake"))) {
    throw new Error(`${NATIVE_BUILD} holds no host libraries: run "make native" first`);
  }
  execFileSync("cmake", ["--build", NATIVE_BUILD, "--target", "orbisk_host_libraries"], { stdio: ["ignore", "ignore", "inherit"] });
  const cmakeDir = join(E2E_HOST_BUILD, "cmake");
  const settings = [
    "-DORBISK_WITH_SERVICE=OFF",
    `-DORBISK_HOST_LIBRARIES=${NATIVE_BUILD}`,
    `-DORBISK_BIN_DIR=${join(E2E_HOST_BUILD, "bin")}`,
    `-DORBISK_UI_DIR=${variant.uiDir}`,
    `-DORBISK_BASE_API_URL=http://127.0.0.1:${E2E_SERVICE_PORT}`,
    `-DORBISK_UPDATER_PUBKEY=${variant.updaterPublicKey ?? ""}`,
    variant.version === undefined ? "-UORBISK_VERSION" : `-DORBISK_VERSION=${variant.version}`,
  ];
  // Configuring again with the same settings changes nothing (the build itself
  // reconfigures when a CMake file changes), so it is skipped.
  const stamp = join(E2E_HOST_BUILD, "configured-with.json");
  const configured = existsSync(join(cmakeDir, "build.ninja")) && existsSync(stamp) && readFileSync(stamp, "utf8") === JSON.stringify(settings);
  if (!configured) {
    rmSync(stamp, { force: true });
    execFileSync("cmake", ["-S", REPO, "-B", cmakeDir, "-G", "Ninja", "-Wno-dev", ...settings], { stdio: ["ignore", "ignore", "pipe"] });
    writeFileSync(stamp, JSON.stringify(settings));
  }
  execFileSync("cmake", ["--build", cmakeDir, "--target", "orbisk"], { stdio: ["ignore", "ignore", "inherit"] });
  return E2E_HOST_BINARY;
}

/** Builds the host of the end-to-end interface build (quick when nothing changed). */
export function buildE2eHost(): string {
  if (!existsSync(join(E2E_UI_DIR, "index.html"))) throw new Error(`${E2E_UI_DIR} is missing: run "make ui-e2e" first`);
  return buildHostVariant({ uiDir: E2E_UI_DIR });
}

/** The window's current route path. */
export const routePath = (host: DriverSession) => host.execute<string>("return location.pathname");

/**
 * Fills and submits the sign-in form as a user types, again and again until
 * the window has left /login: the form may re-render (and lose what was
 * typed) while the route's guards settle.
 */
export async function signIn(host: DriverSession, user: { email: string; password: string }): Promise<void> {
  await host.navigate(`${APP}/login`);
  await waitFor(
    "the signed-in workspace",
    async () => {
      if ((await routePath(host)) !== "/login") return true;
      await host.type('input[name="email"]', user.email, { clear: true });
      await host.type('input[name="password"]', user.password, { clear: true });
      await host.click('form button[type="submit"]');
      await waitFor("the sign-in to leave /login", async () => ((await routePath(host)) !== "/login" ? true : undefined), 3_000);
      return true;
    },
    60_000,
  );
}

/** Opens `channel` by its address and waits for its timeline. */
export async function openChannel(host: DriverSession, channel: string): Promise<void> {
  await host.navigate(`${APP}/?channelId=${channel}`);
  await waitFor(`the timeline of channel ${channel}`, async () =>
    (await host.execute<boolean>(`return !!document.querySelector('[data-chat-area="${channel}"] [role="log"]')`)) || undefined,
  );
}

/** The X id of the host's toplevel window (titled "Orbisk"). */
export function windowId(host: HostSession): string | undefined {
  return windowIds(host)[0];
}

/** The X ids of every toplevel window titled "Orbisk". */
export function windowIds(host: HostSession): string[] {
  const tree = execFileSync("xwininfo", ["-display", host.display, "-root", "-tree"], { encoding: "utf8" });
  return [...tree.matchAll(/(0x[0-9a-f]+) "Orbisk"/g)].map((match) => match[1] as string);
}

/** Gives the X input focus to the host's window, or to no window, and waits until the page agrees. */
export async function focusWindow(host: HostSession, focused: boolean): Promise<void> {
  const id = await waitFor("the window", async () => windowId(host));
  const script = [
    "import ctypes, sys",
    "x = ctypes.CDLL('libX11.so.6')",
    "x.XOpenDisplay.restype = ctypes.c_void_p",
    "d = x.XOpenDisplay(sys.argv[1].encode())",
    "x.XSetInputFocus(ctypes.c_void_p(d), ctypes.c_ulong(int(sys.argv[2], 16)), 2, 0)",
    "x.XSync(ctypes.c_void_p(d), 0)",
  ].join("\n");
  execFileSync("python3", ["-c", script, host.display, focused ? id : "0"]);
  await waitFor(`the page to ${focused ? "have" : "lose"} the focus`, async () =>
    (await host.execute<boolean>("return document.hasFocus()")) === focused ? true : undefined,
  );
}
