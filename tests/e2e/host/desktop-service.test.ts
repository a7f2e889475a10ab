/**
 * The real desktop window against the real service: the host serves the
 * interface from its private origin (orbisk://localhost), so signing in
 * proves the service's CORS answers for that origin, the session, the
 * workspace loads and the chat socket from inside the desktop web view.
 *
 * The host is built into build/e2e-host with the end-to-end interface build,
 * whose endpoints point at the browser suites' service port.
 */
import { execFileSync } from "node:child_process";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, expect, it } from "vitest";
import { startE2eService, type E2eService } from "../support/service";
import { REPO, startHost, waitFor, type HostSession } from "./support/host-driver";

const BUILD = join(REPO, "build/e2e-host");
const BINARY = join(BUILD, "bin/orbisk");
const UI_DIR = join(REPO, "build/ui-e2e");

let service: E2eService;
let host: HostSession;

beforeAll(async () => {
  if (!existsSync(join(UI_DIR, "index.html"))) throw new Error(`${UI_DIR} is missing: run "make ui-e2e" first`);
  execFileSync(
    "cmake",
    ["-S", REPO, "-B", join(BUILD, "cmake"), "-G", "Ninja", "-Wno-dev", "-DORBISK_WITH_SERVICE=OFF", `-DORBISK_BIN_DIR=${join(BUILD, "bin")}`, `-DORBISK_UI_DIR=${UI_DIR}`, "-DORBISK_BASE_API_URL=http://127.0.0.1:18787"],
    { stdio: ["ignore", "ignore", "pipe"] },
  );
  execFileSync("cmake", ["--build", join(BUILD, "cmake"), "--target", "orbisk"], { stdio: ["ignore", "ignore", "inherit"] });
  service = await startE2eService();
  host = await startHost({ binary: BINARY });
}, 900_000);

afterAll(async () => {
  await host?.close();
  await service?.stop();
});

/**
 * Fills the sign-in form and submits it in one synchronous step of the page,
 * so no re-render can come between filling and submitting. React reads what
 * the native value setter writes, as when a user types. False while the form
 * is not there.
 */
const FILL_AND_SUBMIT = `
  const [email, password] = arguments;
  const form = document.querySelector("form");
  const emailField = form && form.querySelector("input[type=email]");
  const passwordField = form && form.querySelector("input[type=password]");
  if (!emailField || !passwordField) return false;
  const type = (field, value) => {
    Object.getOwnPropertyDescriptor(Object.getPrototypeOf(field), "value").set.call(field, value);
    field.dispatchEvent(new Event("input", { bubbles: true }));
  };
  type(emailField, email);
  type(passwordField, password);
  form.requestSubmit();
  return true;
`;

it("signs the demo user in inside the desktop window and opens the workspace with a live socket", async () => {
  await host.navigate("orbisk://localhost/login");
  // Repeated until the window leaves sign-in: an attempt made while the page
  // was still settling is simply made again on the settled form.
  await waitFor(
    "the sign-in to leave /login",
    async () => {
      if ((await host.execute<string>("return location.pathname")) !== "/login") return true;
      if (!(await host.execute<boolean>(FILL_AND_SUBMIT, "demo@orbisk.dev", "orbisk-demo"))) return undefined;
      return waitFor("the answer", async () => ((await host.execute<string>("return location.pathname")) !== "/login" ? true : undefined), 3_000);
    },
    60_000,
  );

  const address = await waitFor("the workspace with a channel", async () => {
    const href = await host.execute<string>("return location.href");
    return href.includes("channelId=") ? href : undefined;
  });
  expect(address.startsWith("orbisk://localhost/")).toBe(true);
  expect(await host.execute<string | null>("return localStorage.getItem('token')")).toMatch(/^[\w-]+\.[\w-]+\.[\w-]+$/);
  await waitFor("the socket to join the channel", async () => (/\[ws\] #\d+ joined channel/.test(service.logs()) ? true : undefined));
  expect(service.logs()).toMatch(/POST \/auth\/login 200/);
  expect(service.logs()).toMatch(/\[ws\] #\d+ authenticated user/);
}, 120_000);
