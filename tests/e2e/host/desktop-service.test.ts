/**
 * The real desktop window against the real service: the host serves the
 * interface from its private origin (orbisk://localhost), so signing in
 * proves the service's CORS answers for that origin, the session, the
 * workspace loads and the chat socket from inside the desktop web view.
 *
 * The host is built into build/e2e-host with the end-to-end interface build,
 * whose endpoints point at the browser suites' service port.
 */
import { afterAll, beforeAll, expect, it } from "vitest";
import { DEMO } from "../support/chat-session";
import { startE2eService, type E2eService } from "../support/service";
import { buildE2eHost, signIn } from "./support/desktop-suite";
import { startHost, waitFor, type HostSession } from "./support/host-driver";

let service: E2eService;
let host: HostSession;

beforeAll(async () => {
  const binary = buildE2eHost();
  service = await startE2eService();
  host = await startHost({ binary });
}, 900_000);

afterAll(async () => {
  await host?.close();
  await service?.stop();
});

it("signs the demo user in inside the desktop window and opens the workspace with a live socket", async () => {
  await signIn(host, DEMO);

  const address = await waitFor("the workspace with a channel", async () => {
    const href = await host.execute<string>("return location.href");
    return href.includes("channelId=") ? href : undefined;
  }, 60_000);
  expect(address.startsWith("orbisk://localhost/")).toBe(true);
  expect(await host.execute<string | null>("return localStorage.getItem('token')")).toMatch(/^[\w-]+\.[\w-]+\.[\w-]+$/);
  await waitFor("the socket to join the channel", async () => (/\[ws\] #\d+ joined channel/.test(service.logs()) ? true : undefined));
  expect(service.logs()).toMatch(/POST \/auth\/login 200/);
  expect(service.logs()).toMatch(/\[ws\] #\d+ authenticated user/);
}, 120_000);
