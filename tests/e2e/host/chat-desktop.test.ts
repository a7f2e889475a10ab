/**
 * The real desktop window chatting against the real service: the demo user
 * signs in inside the host under Xvfb, opens #general, sends a message and
 * receives one posted by the second member.
 *
 * The host is built into build/e2e-host with the end-to-end interface build,
 * whose endpoints point at the browser suites' service port.
 */
import { afterAll, beforeAll, expect, it } from "vitest";
import { apiSignIn, channelId, DEMO, post, SAM, serviceMessages, type ApiSession } from "../support/chat-session";
import { startE2eService, type E2eService } from "../support/service";
import { buildE2eHost, openChannel, signIn } from "./support/desktop-suite";
import { startHost, waitFor, type HostSession } from "./support/host-driver";

const ENTER = "\uE007";

let service: E2eService;
let host: HostSession;
let demoApi: ApiSession;
let samApi: ApiSession;
let general: string;

beforeAll(async () => {
  const binary = buildE2eHost();
  service = await startE2eService();
  [demoApi, samApi] = await Promise.all([apiSignIn(service, DEMO), apiSignIn(service, SAM)]);
  general = await channelId(service, demoApi, "general");
  host = await startHost({ binary });
}, 900_000);

afterAll(async () => {
  await host?.close();
  await service?.stop();
});

const rowsWith = (text: string) =>
  host.execute<string[]>(
    `const [text] = arguments;
     return [...document.querySelectorAll('[role="log"] [data-row]')]
       .filter((row) => row.textContent.includes(text))
       .map((row) => row.getAttribute("data-row"));`,
    text,
  );

it("signs in as the demo user, sends in #general and receives the second member's message", async () => {
  await signIn(host, DEMO);
  await waitFor("the workspace shell", async () =>
    (await host.execute<boolean>(`return !!document.querySelector('[data-testid="workspace-shell"]')`)) || undefined,
  );
  await openChannel(host, general);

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
