/**
 * The real desktop window chatting against the real service: the demo user
 * signs in inside the host under Xvfb, opens #general, sends a message and
 * receives one posted by the second member.
 *
 * The host is built into build/e2e-host with the end-to-end interface build,
 * whose endpoints point at the browser suites' service port.
 */
import { execFileSync } from "node:child_process";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, expect, it } from "vitest";
import { apiSignIn, channelId, DEMO, post, SAM, serviceMessages, type ApiSession } from "../support/chat-session";
import { startE2eService, type E2eService } from "../support/service";
import { REPO, startHost, waitFor, type HostSession } from "./support/host-driver";

const BUILD = join(REPO, "build/e2e-host");
const BINARY = join(BUILD, "bin/orbisk");
const UI_DIR = join(REPO, "build/ui-e2e");
const APP = "orbisk://localhost";
const ENTER = "\uE007";

let service: E2eService;
let host: HostSession;
let demoApi: ApiSession;
let samApi: ApiSession;
let general: string;

beforeAll(async () => {
  if (!existsSync(join(UI_DIR, "index.html"))) throw new Error(`${UI_DIR} is missing: run "make ui-e2e" first`);
  execFileSync(
    "cmake",
    ["-S", REPO, "-B", join(BUILD, "cmake"), "-G", "Ninja", "-Wno-dev", "-DORBISK_WITH_SERVICE=OFF", `-DORBISK_BIN_DIR=${join(BUILD, "bin")}`, `-DORBISK_UI_DIR=${UI_DIR}`, "-DORBISK_BASE_API_URL=http://127.0.0.1:18787"],
    { stdio: ["ignore", "ignore", "pipe"] },
  );
  execFileSync("cmake", ["--build", join(BUILD, "cmake"), "--target", "orbisk"], { stdio: ["ignore", "ignore", "inherit"] });
  service = await startE2eService();
  [demoApi, samApi] = await Promise.all([apiSignIn(service, DEMO), apiSignIn(service, SAM)]);
  general = await channelId(service, demoApi, "general");
  host = await startHost({ binary: BINARY });
}, 900_000);

afterAll(async () => {
  await host?.close();
  await service?.stop();
});

const path = () => host.execute<string>("return location.pathname");
const rowsWith = (text: string) =>
  host.execute<string[]>(
    `const [text] = arguments;
     return [...document.querySelectorAll('[role="log"] [data-row]')]
       .filter((row) => row.textContent.includes(text))
       .map((row) => row.getAttribute("data-row"));`,
    text,
  );

/**
 * Fills and submits the sign-in form as one step, again and again until the
 * window has left /login: the form may re-render (and lose what was typed)
 * while the route's guards settle.
 */
async function signIn(user: { email: string; password: string }) {
  await host.navigate(`${APP}/login`);
  await waitFor(
    "the signed-in workspace",
    async () => {
      if ((await path()) !== "/login") return true;
      await host.type('input[name="email"]', user.email, { clear: true });
      await host.type('input[name="password"]', user.password, { clear: true });
      await host.click('form button[type="submit"]');
      await waitFor("the sign-in to leave /login", async () => ((await path()) !== "/login" ? true : undefined), 3_000);
      return true;
    },
    60_000,
  );
  await waitFor("the workspace shell", async () =>
    (await host.execute<boolean>(`return !!document.querySelector('[data-testid="workspace-shell"]')`)) || undefined,
  );
}

it("signs in as the demo user, sends in #general and receives the second member's message", async () => {
  await signIn(DEMO);
  await host.navigate(`${APP}/?channelId=${general}`);
  await waitFor("the #general timeline", async () =>
    (await host.execute<boolean>(`return !!document.querySelector('[data-chat-area="${general}"] [role="log"]')`)) || undefined,
  );

  const mine = `Sent from the desktop window ${Date.now()}`;
  await host.click('[data-channel-composer] [contenteditable="true"]');
  await host.type('[data-channel-composer] [contenteditable="true"]', mine + ENTER);
  const confirmed = await waitFor("the sent message under its service id", async () => {
    const ids = await rowsWith(mine);
    return ids.length === 1 && /^\d+$/.test(ids[0] ?? "") ? ids : undefined;
  });
  expect(confirmed).toHaveLength(1);
  expect((await serviceMessages(service, demoApi, general)).filter((m) => m.text.includes(mine))).toHaveLength(1);

  const theirs = `Sam answers the desktop ${Date.now()}`;
  const posted = await post(service, samApi, general, `<p>${theirs}</p>`);
  const received = await waitFor("the second member's message", async () => {
    const ids = await rowsWith(theirs);
    return ids.length > 0 ? ids : undefined;
  });
  expect(received).toEqual([String(posted.id)]);
}, 120_000);
