/**
 * The XSS table in the real desktop window (WebKitGTK under Xvfb): hostile
 * messages arrive live in an open channel and render as readable text, no
 * script runs, no handler fires, unsafe links are never handed to the system,
 * and a web link opens in the default browser instead of the window.
 *
 * The host is built into build/e2e-host with the end-to-end interface build,
 * whose endpoints point at the browser suites' service port.
 */
import { afterAll, beforeAll, expect, it } from "vitest";
import { apiSignIn, createChannel, DEMO, post, type ApiSession } from "../support/chat-session";
import { startE2eService, type E2eService } from "../support/service";
import { AUDIT_SCRIPT, POKE_SCRIPT, TRAP_SCRIPT, XSS_PAYLOADS } from "../messaging-rendering-xss-payloads";
import { APP, buildE2eHost, openChannel, signIn } from "./support/desktop-suite";
import { startHost, waitFor, type HostSession } from "./support/host-driver";

interface Audit {
  hits: unknown[];
  forbidden: string[];
  handlers: string[];
  badLinks: string[];
  missing: string[];
  href: string;
}

let service: E2eService;
let host: HostSession;
let demo: ApiSession;

beforeAll(async () => {
  const binary = buildE2eHost();
  service = await startE2eService();
  demo = await apiSignIn(service, DEMO);
  host = await startHost({ binary });
}, 900_000);

afterAll(async () => {
  await host?.close();
  await service?.stop();
});

it("renders every payload harmlessly in the desktop window", async () => {
  const channel = await createChannel(service, demo, `xss-desktop-${Date.now()}`);
  await signIn(host, DEMO);
  await openChannel(host, channel);
  // The trap is in place before any payload reaches the window.
  await host.execute(TRAP_SCRIPT);
  for (const payload of XSS_PAYLOADS) await post(service, demo, channel, payload.text);

  const markers = XSS_PAYLOADS.map((payload) => payload.marker);
  await waitFor("every payload to show its marker", async () => {
    const audit = await host.execute<Audit>(AUDIT_SCRIPT, markers);
    return audit.missing.length === 0 ? true : undefined;
  }, 30_000);
  expect(await host.execute<number>(`return document.querySelectorAll('[role="log"] [data-row]').length`)).toBe(XSS_PAYLOADS.length);

  await host.execute(POKE_SCRIPT);
  // A web link goes to the system's browser; the window stays where it is.
  await host.click('[role="log"] .rich-text a[href="https://example.test/"]');
  await waitFor("the default browser to be asked", async () => (host.openedUrls().includes("https://example.test/") ? true : undefined));

  const audit = await host.execute<Audit>(AUDIT_SCRIPT, markers);
  expect(audit).toEqual({ hits: [], forbidden: [], handlers: [], badLinks: [], missing: [], href: audit.href });
  expect(audit.href.startsWith(`${APP}/`)).toBe(true);
  expect(new URL(audit.href.replace(/^orbisk:/, "http:")).searchParams.get("channelId")).toBe(channel);
  expect(host.openedUrls()).toEqual(["https://example.test/"]);

  // The trap works: a script the window does run is recorded (the probe can fail).
  await host.execute("window.__xssHit('probe');");
  expect((await host.execute<Audit>(AUDIT_SCRIPT, markers)).hits).toEqual(["probe"]);
}, 180_000);
