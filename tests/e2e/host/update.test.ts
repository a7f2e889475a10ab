/**
 * Self-update of the real desktop host, end to end: an installation at 0.1.86
 * starts under Xvfb, its banner offers 0.1.87 from orbisk-service's update
 * feed, "Install & Restart" downloads the archive, verifies its minisign
 * signature against the key built into the host, replaces the installed
 * executable and relaunches into 0.1.87.
 *
 * Both versions are built from this repository with a test key made by
 * minisign, as variants of the desktop suites' end-to-end host: the version
 * and the key live in small generated files linked with build/cmake's host
 * libraries, so building a version only compiles those files and relinks.
 */
import { execFileSync, spawn, type ChildProcess } from "node:child_process";
import { createHash } from "node:crypto";
import { createServer } from "node:http";
import type { AddressInfo } from "node:net";
import { chmodSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, readlinkSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { afterAll, beforeAll, expect, it } from "vitest";
import { freePort, startOrbiskService, type OrbiskService } from "../../support/orbisk-service";
import { buildHostVariant, E2E_HOST_BUILD, E2E_SERVICE_PORT } from "./support/desktop-suite";
import { openDriverSession, startXvfb, waitFor } from "./support/host-driver";

const REPO = resolve(dirname(fileURLToPath(import.meta.url)), "../../..");
const SERVICE_PORT = E2E_SERVICE_PORT; // the port the e2e interface build talks to
const OLD = "0.1.86";
const NEW = "0.1.87";

const sha256 = (path: string) => createHash("sha256").update(readFileSync(path)).digest("hex");

/** The test key pair, made by minisign once and kept with the e2e build so it stays incremental. */
function testKeys(): { pub: string; sec: string } {
  const dir = join(E2E_HOST_BUILD, "update-keys");
  const keys = { pub: join(dir, "update.pub"), sec: join(dir, "update.key") };
  if (!existsSync(keys.pub) || !existsSync(keys.sec)) {
    mkdirSync(dir, { recursive: true });
    execFileSync("minisign", ["-G", "-f", "-W", "-p", keys.pub, "-s", keys.sec], { stdio: "ignore" });
  }
  return keys;
}

/** Builds the host at `version` with the test key and answers a copy of the binary. */
function buildHost(version: string, publicKey: string, into: string): string {
  const uiDir = existsSync(join(REPO, "build/ui-e2e/index.html")) ? join(REPO, "build/ui-e2e") : join(REPO, "build/ui");
  const binary = buildHostVariant({ uiDir, version, updaterPublicKey: publicKey });
  const copy = join(into, `orbisk-${version}`);
  copyFileSync(binary, copy);
  chmodSync(copy, 0o755);
  return copy;
}

/** Ids of the processes running an executable from `folder` (the hosts this test started). */
function hostsRunningFrom(folder: string): number[] {
  const pids: number[] = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (readlinkSync(`/proc/${entry}/exe`).startsWith(folder)) pids.push(Number(entry));
    } catch {
      // gone, or not ours to read
    }
  }
  return pids;
}

const children: ChildProcess[] = [];
let work: string;
let service: OrbiskService | undefined;
const installDirs: string[] = [];
let oldBinary: string;
let newBinary: string;
let keys: { pub: string; sec: string };

beforeAll(async () => {
  work = mkdtempSync(join(tmpdir(), "orbisk-update-e2e-"));
  keys = testKeys();
  const publicKey = Buffer.from(readFileSync(keys.pub)).toString("base64");
  newBinary = buildHost(NEW, publicKey, work);
  oldBinary = buildHost(OLD, publicKey, work);
}, 1_800_000);

afterAll(async () => {
  for (const pid of installDirs.flatMap(hostsRunningFrom)) {
    try {
      process.kill(pid, "SIGKILL");
    } catch {
      // already gone
    }
  }
  for (const child of children.reverse()) child.kill("SIGKILL");
  await service?.stop();
  rmSync(work, { recursive: true, force: true });
});

it("an installation at 0.1.86 checks, downloads, verifies, installs 0.1.87 and relaunches into it", async () => {
  // The release: a tar.gz holding the new executable, signed with the test key.
  const data = join(work, "service-data");
  const releases = join(data, "releases");
  const stage = join(work, "stage");
  mkdirSync(releases, { recursive: true });
  mkdirSync(stage);
  copyFileSync(newBinary, join(stage, "orbisk"));
  chmodSync(join(stage, "orbisk"), 0o755);
  const archive = join(releases, `orbisk-${NEW}-linux-x86_64.tar.gz`);
  execFileSync("tar", ["-czf", archive, "-C", stage, "orbisk"]);
  // The signed trusted comment names the version and the machine the archive is for.
  execFileSync("minisign", ["-S", "-s", keys.sec, "-m", archive, "-t", `version:${NEW} target:linux-x86_64`], { stdio: "ignore" });
  const record = { version: NEW, notes: "End-to-end release", platforms: { "linux-x86_64": { file: `orbisk-${NEW}-linux-x86_64.tar.gz` } } };
  execFileSync("sh", ["-c", `cat > '${join(releases, "latest.json")}'`], { input: JSON.stringify(record) });
  service = await startOrbiskService({ dataDir: data, port: SERVICE_PORT });

  // The installation: the 0.1.86 executable in its own folder.
  const installDir = join(work, "install") + "/";
  installDirs.push(installDir);
  mkdirSync(installDir);
  const installed = join(installDir, "orbisk");
  copyFileSync(oldBinary, installed);
  chmodSync(installed, 0o755);

  // A private display and per-user folders, so the host's log is ours to read.
  const xvfb = await startXvfb();
  children.push(xvfb.process);
  const display = xvfb.display;
  const env = {
    ...process.env,
    DISPLAY: display,
    XDG_DATA_HOME: join(work, "xdg-data"),
    XDG_CACHE_HOME: join(work, "xdg-cache"),
    XDG_CONFIG_HOME: join(work, "xdg-config"),
    NO_AT_BRIDGE: "1", // no accessibility bus to outlive the test
  };
  const driverPort = await freePort();
  children.push(spawn("WebKitWebDriver", [`--port=${driverPort}`], { env, stdio: "ignore" }));
  await waitFor("WebKitWebDriver", async () => ((await fetch(`http://127.0.0.1:${driverPort}/status`)).ok ? true : undefined));
  const driver = await openDriverSession(`http://127.0.0.1:${driverPort}`, installed);

  // 3 s after start the banner offers the new version.
  const offer = await waitFor("the update offer", async () => {
    const text = await driver.execute<string>("return document.body.innerText");
    return text.includes(`Update v${NEW} available`) ? text : undefined;
  }, 30_000);
  expect(offer).toContain("Install & Restart");
  const log = join(env.XDG_DATA_HOME, "com.orbisk.desktop/logs/Orbisk.log");
  expect(readFileSync(log, "utf8")).toContain(`Orbisk ${OLD} starting`);
  const before = sha256(installed);

  await driver.clickXPath(`//button[normalize-space()='Install & Restart']`);

  // The host installs, then relaunches into the new executable.
  const relaunched = await waitFor("the relaunch", () => {
    const text = readFileSync(log, "utf8");
    return text.includes(`Orbisk ${NEW} starting`) ? text : undefined;
  }, 60_000);
  expect(relaunched).toContain(`updater: version ${NEW} installed`);
  expect(before).toBe(sha256(oldBinary));
  expect(sha256(installed)).toBe(sha256(newBinary));
  // Read each process's executable once: a helper the host forks (GLib's D-Bus autolaunch)
  // shows the host's executable until it execs its own, so it is no host of ours by then.
  const running = hostsRunningFrom(installDir)
    .map((pid) => {
      try {
        return readlinkSync(`/proc/${pid}/exe`);
      } catch {
        return undefined;
      }
    })
    .filter((exe): exe is string => exe !== undefined && exe.startsWith(installDir));
  expect(running.length).toBeGreaterThan(0);
  for (const exe of running) expect(exe).toBe(installed);
  expect(readdirSync(installDir)).toEqual(["orbisk"]);

  // The relaunched version asks again and is told that nothing is newer.
  await waitFor("the new version's check", () => (/GET \/api\/desktop\/update 204/.test(service?.logs() ?? "") ? true : undefined), 30_000);
}, 180_000);

it("closing the window during a download cancels it and the host exits at once", async () => {
  // An archive server that announces 10 MB and sends a byte every 200 ms: the
  // download would take weeks.
  let connectionClosed = false;
  let requested = false;
  const slow = createServer((request, response) => {
    requested = true;
    response.writeHead(200, { "content-type": "application/octet-stream", "content-length": String(10_000_000) });
    const timer = setInterval(() => response.write("x"), 200);
    request.socket.on("close", () => {
      clearInterval(timer);
      connectionClosed = true;
    });
  });
  await new Promise<void>((done) => slow.listen(0, "127.0.0.1", done));
  const slowUrl = `http://127.0.0.1:${(slow.address() as AddressInfo).port}/orbisk.tar.gz`;

  await service?.stop();
  const data = join(work, "slow-service-data");
  mkdirSync(join(data, "releases"), { recursive: true });
  const record = { version: NEW, platforms: { "linux-x86_64": { url: slowUrl, signature: "c2ln" } } };
  execFileSync("sh", ["-c", `cat > '${join(data, "releases", "latest.json")}'`], { input: JSON.stringify(record) });
  service = await startOrbiskService({ dataDir: data, port: SERVICE_PORT });

  const installDir = join(work, "install-closing") + "/";
  installDirs.push(installDir);
  mkdirSync(installDir);
  const installed = join(installDir, "orbisk");
  copyFileSync(oldBinary, installed);
  chmodSync(installed, 0o755);

  const xvfb = await startXvfb();
  children.push(xvfb.process);
  const env = {
    ...process.env,
    DISPLAY: xvfb.display,
    XDG_DATA_HOME: join(work, "closing-data"),
    XDG_CACHE_HOME: join(work, "closing-cache"),
    XDG_CONFIG_HOME: join(work, "closing-config"),
    NO_AT_BRIDGE: "1",
  };
  const driverPort = await freePort();
  children.push(spawn("WebKitWebDriver", [`--port=${driverPort}`], { env, stdio: "ignore" }));
  await waitFor("WebKitWebDriver", async () => ((await fetch(`http://127.0.0.1:${driverPort}/status`)).ok ? true : undefined));
  const driver = await openDriverSession(`http://127.0.0.1:${driverPort}`, installed);
  const log = join(env.XDG_DATA_HOME, "com.orbisk.desktop/logs/Orbisk.log");

  await waitFor("the update offer", async () => ((await driver.execute<string>("return document.body.innerText")).includes(`Update v${NEW} available`) ? true : undefined), 30_000);
  await driver.clickXPath(`//button[normalize-space()='Install & Restart']`);
  await waitFor("the download to be under way", async () =>
    (await driver.execute<string>("return document.body.innerText")).includes(`Downloading v${NEW}`) ? true : undefined,
  );
  // The page says "Downloading" as the request starts; the window is closed
  // only once the archive's server has it, so there is a connection to close.
  await waitFor("the archive's server to receive the download", () => (requested ? true : undefined));
  expect(hostsRunningFrom(installDir)).toHaveLength(1);

  // The page closes the window, as the window's close button would.
  await driver.execute("window.close()").catch(() => undefined);
  const text = await waitFor("the host to exit", () => (hostsRunningFrom(installDir).length === 0 ? readFileSync(log, "utf8") : undefined), 20_000);
  expect(text).toContain("Orbisk exiting with status 0");
  expect(text).toContain("the update request was cancelled because the application is closing");
  await waitFor("the download's connection to close", () => (connectionClosed ? true : undefined));
  expect(readdirSync(installDir)).toEqual(["orbisk"]);
  slow.close();
}, 180_000);
