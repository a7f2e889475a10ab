/**
 * Direct messages as desktop notifications in the real host under Xvfb, with
 * a real notification daemon (dunst on a private D-Bus session bus): the demo
 * user signs in inside the window, the second member writes to them over the
 * service's API, and the daemon's history tells what the desktop was shown.
 * In the background each message shows once, with the sender and the text;
 * while the window has the focus, nothing shows.
 *
 * The host is built into build/e2e-host with the end-to-end interface build,
 * whose endpoints point at the browser suites' service port.
 */
import { execFileSync, spawn, type ChildProcess } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, expect, it } from "vitest";
import { apiSignIn, channelId, DEMO, post, SAM, type ApiSession } from "../support/chat-session";
import { startE2eService, type E2eService } from "../support/service";
import { buildE2eHost, focusWindow, openChannel, signIn } from "./support/desktop-suite";
import { startHost, startXvfb, waitFor, type HostSession } from "./support/host-driver";

/** How the service names the second member of the demo seed. */
const SAM_NAME = "Sam Rivera";

interface Shown {
  appname: string;
  summary: string;
  body: string;
}

/** A private session bus with dunst on its own display, for the host to notify through. */
interface NotificationDaemon {
  address: string;
  /** Everything the daemon has shown so far (what is still on screen is closed into the history first). */
  history(): Shown[];
  stop(): void;
}

let service: E2eService;
let daemon: NotificationDaemon;
let host: HostSession;
let samApi: ApiSession;
let direct: string;
let general: string;
let sent = 0;

function firstLine(child: ChildProcess, what: string): Promise<string> {
  return new Promise((resolveLine, reject) => {
    let text = "";
    child.stdout?.on("data", (chunk: Buffer) => {
      text += chunk.toString();
      const end = text.indexOf("\n");
      if (end >= 0) resolveLine(text.slice(0, end).trim());
    });
    child.on("exit", (code) => reject(new Error(`${what} exited with ${code} before it was ready`)));
  });
}

async function startNotificationDaemon(): Promise<NotificationDaemon> {
  const work = mkdtempSync(join(tmpdir(), "orbisk-dunst-"));
  // Identical notifications must stay apart, or a duplicate would hide in a stack.
  writeFileSync(join(work, "dunstrc"), "[global]\n    stack_duplicates = false\n    history_length = 200\n");
  const bus = spawn("dbus-daemon", ["--session", "--nofork", "--print-address=1"], { stdio: ["ignore", "pipe", "ignore"] });
  const xvfb = await startXvfb();
  let dunst: ChildProcess | undefined;
  const stop = () => {
    dunst?.kill("SIGTERM");
    bus.kill("SIGTERM");
    xvfb.process.kill("SIGTERM");
    rmSync(work, { recursive: true, force: true });
  };
  try {
    const address = await firstLine(bus, "dbus-daemon");
    const env: NodeJS.ProcessEnv = { ...process.env, DISPLAY: xvfb.display, DBUS_SESSION_BUS_ADDRESS: address };
    delete env.WAYLAND_DISPLAY;
    dunst = spawn("dunst", ["-conf", join(work, "dunstrc")], { env, stdio: "ignore" });
    const dunstctl = (...args: string[]) => execFileSync("dunstctl", args, { env, encoding: "utf8" });
    await waitFor("dunst on the session bus", () => (dunstctl("count") ? true : undefined));
    return {
      address,
      history() {
        dunstctl("close-all");
        const answer = JSON.parse(dunstctl("history")) as { data: Record<string, { data: string }>[][] };
        return (answer.data[0] ?? []).map((entry) => ({
          appname: entry.appname?.data ?? "",
          summary: entry.summary?.data ?? "",
          body: entry.body?.data ?? "",
        }));
      },
      stop,
    };
  } catch (error) {
    stop();
    throw error;
  }
}

beforeAll(async () => {
  const binary = buildE2eHost();
  service = await startE2eService();
  const demoApi = await apiSignIn(service, DEMO);
  samApi = await apiSignIn(service, SAM);
  general = await channelId(service, samApi, "general");
  const opened = await service.api<{ channel: { id: string | number } }>("/chat/dms", {
    token: samApi.token,
    body: { otherUserId: demoApi.userId, orgId: samApi.orgId },
  });
  direct = String(opened.channel.id);
  daemon = await startNotificationDaemon();
  // The host reaches the daemon through the session bus it inherits from here.
  process.env.DBUS_SESSION_BUS_ADDRESS = daemon.address;
  host = await startHost({ binary });
}, 900_000);

afterAll(async () => {
  await host?.close();
  daemon?.stop();
  await service?.stop();
});

/** Sam writes `label` plus a unique tail to the demo user and answers the text. */
async function samWrites(label: string): Promise<string> {
  sent += 1;
  const text = `${label} ${sent}-${Date.now()}`;
  await post(service, samApi, direct, `<p>${text}</p>`);
  return text;
}

/** Sam posts in #general, open in the window, and this waits until the page shows it. */
async function samSaysInGeneral(label: string): Promise<void> {
  sent += 1;
  const text = `${label} ${sent}-${Date.now()}`;
  await post(service, samApi, general, `<p>${text}</p>`);
  await waitFor(`"${text}" in the open #general timeline`, async () =>
    (await host.execute<boolean>(`return document.querySelector('[role="log"]').textContent.includes(arguments[0])`, text)) || undefined,
  );
}

/** The daemon's history once a notification with `text` as its body is in it. */
function historyWith(text: string): Promise<Shown[]> {
  return waitFor(`the notification "${text}"`, () => {
    const shown = daemon.history();
    return shown.some((entry) => entry.body === text) ? shown : undefined;
  });
}

it("shows a direct message once while the window is in the background, and none while it has the focus", async () => {
  await signIn(host, DEMO);
  await openChannel(host, general);
  // A message arriving live in the open timeline proves the socket is up.
  await samSaysInGeneral("Socket check");

  // In the background: exactly one notification, titled with the sender, with the text.
  await focusWindow(host, false);
  const background = await samWrites("Are you there?");
  await historyWith(background);
  const control = await samWrites("Control after the background message");
  const shown = await historyWith(control);
  expect(shown.filter((entry) => entry.body === background)).toEqual([{ appname: "Orbisk", summary: SAM_NAME, body: background }]);

  // With the focus: nothing. The control message sent once the window is in
  // the background again does show, so the focused one had its chance.
  await focusWindow(host, true);
  const focused = await samWrites("Seen in the open window");
  // Frames come in order on the one socket and the page drops a notification
  // the moment its frame arrives in a focused window: once a later message is
  // in the open timeline, the direct message's frame has been dealt with.
  await samSaysInGeneral("After the focused message");
  await focusWindow(host, false);
  const secondControl = await samWrites("Control after the focused message");
  const after = await historyWith(secondControl);
  expect(after.filter((entry) => entry.body === focused)).toEqual([]);
  expect(after.filter((entry) => entry.body === secondControl)).toEqual([{ appname: "Orbisk", summary: SAM_NAME, body: secondControl }]);
}, 180_000);
