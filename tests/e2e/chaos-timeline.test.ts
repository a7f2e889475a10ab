/**
 * Chaos for the store and the view: while a member's window shows a channel,
 * another member posts 200 messages; meanwhile the window's socket is dropped
 * twice and the service restarts once. The timeline on screen must then equal
 * the service's: nothing lost, nothing twice, in order. A second case keeps the
 * socket down while others post and the member sends over HTTP.
 */
import { afterAll, beforeAll, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { launchChromium, type LaunchedBrowser } from "./support/browser";
import { startE2eService, type E2eService } from "./support/service";
import {
  apiSignIn,
  createChannel,
  DEMO,
  openChannel,
  post,
  rowTexts,
  SAM,
  sendFromComposer,
  serviceMessages,
  signInPage,
  type ApiSession,
} from "./support/chat-session";

const TOTAL = 200;

let service: E2eService;
let browser: LaunchedBrowser;
let page: Page;
let samApi: ApiSession;

beforeAll(async () => {
  service = await startE2eService();
  browser = await launchChromium();
  // Every socket the page opens is remembered, so the test can drop it like a network would;
  // while __blockSockets is set, new sockets aim at a closed port and fail.
  await browser.context.addInitScript(() => {
    const Native = window.WebSocket;
    const sockets: WebSocket[] = [];
    const own = window as unknown as { __sockets: WebSocket[]; __blockSockets?: boolean };
    own.__sockets = sockets;
    window.WebSocket = class extends Native {
      constructor(url: string | URL, protocols?: string | string[]) {
        super(own.__blockSockets === true ? "ws://127.0.0.1:9/blocked" : url, protocols);
        sockets.push(this);
      }
    };
  });
  page = await signInPage(browser.context, service, DEMO);
  samApi = await apiSignIn(service, SAM);
}, 90_000);

afterAll(async () => {
  await browser?.close();
  await service?.stop();
});

/** Waits until the page has an open socket (after a drop it reconnects after a back-off). */
const socketOpen = () =>
  page.waitForFunction(() => (window as unknown as { __sockets: WebSocket[] }).__sockets.some((socket) => socket.readyState === WebSocket.OPEN));

/** Waits for the page's socket to be open again, then drops it. */
const dropSockets = async () => {
  await socketOpen();
  await page.evaluate(() => {
    for (const socket of (window as unknown as { __sockets: WebSocket[] }).__sockets) {
      if (socket.readyState === WebSocket.OPEN) socket.close(4000, "dropped by the test");
    }
  });
};

/** Posts until the service has taken the message (a post refused while it restarts is sent again). */
async function postSurely(channel: string, text: string): Promise<void> {
  for (;;) {
    const sent = await fetch(`${service.apiUrl}/chat/channels/${channel}/messages`, {
      method: "POST",
      headers: { Authorization: `Bearer ${samApi.token}`, "Content-Type": "application/json" },
      body: JSON.stringify({ text }),
    }).then((r) => r.ok, () => false);
    if (sent) return;
    await new Promise((r) => setTimeout(r, 100));
  }
}

it("ends with the service's timeline: 0 lost, 0 duplicated, in order", async () => {
  const channel = await createChannel(service, samApi, `chaos-${Date.now()}`);
  await openChannel(page, service, channel);

  for (let n = 1; n <= TOTAL; n += 1) {
    if (n === 50 || n === 150) await dropSockets();
    // The restart must cut a live socket: under load the reconnect after the first drop can
    // still be waiting out its back-off here.
    if (n === 100) await socketOpen().then(() => service.restart());
    await postSurely(channel, `<p>Chaos ${n}</p>`);
    await new Promise((r) => setTimeout(r, 20));
  }

  const stored = await serviceMessages(service, samApi, channel);
  expect(stored.map((m) => m.text)).toEqual(Array.from({ length: TOTAL }, (_, i) => `<p>Chaos ${i + 1}</p>`));
  const expected = stored.map((m) => String(m.id));
  const shown = () => page.locator('[role="log"] [data-row]').evaluateAll((rows) => rows.map((row) => row.getAttribute("data-row")));
  await expect.poll(shown, { timeout: 45_000, interval: 500 }).toEqual(expected);
  // The first socket, one after each drop and one after the restart.
  expect(await page.evaluate(() => (window as unknown as { __sockets: WebSocket[] }).__sockets.length)).toBeGreaterThanOrEqual(4);
}, 180_000);

it("after a socket outage shows what others posted meanwhile, though the member's own send was answered first", async () => {
  const channel = await createChannel(service, samApi, `outage-${Date.now()}`);
  await openChannel(page, service, channel);
  await post(service, samApi, channel, "<p>Before</p>");
  await expect.poll(() => rowTexts(page), { timeout: 15_000 }).toEqual(["Before"]);

  await page.evaluate(() => {
    (window as unknown as { __blockSockets: boolean }).__blockSockets = true;
  });
  await dropSockets();
  for (let n = 1; n <= 3; n += 1) await post(service, samApi, channel, `<p>Missed ${n}</p>`);
  await sendFromComposer(page, "Mine while the socket is down");
  await expect.poll(async () => (await serviceMessages(service, samApi, channel)).length, { timeout: 15_000 }).toBe(5);
  const stored = await serviceMessages(service, samApi, channel);
  expect(stored.map((m) => m.text)).toEqual([
    "<p>Before</p>",
    "<p>Missed 1</p>",
    "<p>Missed 2</p>",
    "<p>Missed 3</p>",
    expect.stringContaining("Mine while the socket is down"),
  ]);
  const shownIds = () => page.locator('[role="log"] [data-row]').evaluateAll((rows) => rows.map((row) => row.getAttribute("data-row")));
  // The HTTP answer confirmed the own message; nothing of the others arrived without the socket.
  const [before, , , , mine] = stored.map((m) => String(m.id));
  await expect.poll(shownIds, { timeout: 15_000 }).toEqual([before, mine]);

  await page.evaluate(() => {
    (window as unknown as { __blockSockets: boolean }).__blockSockets = false;
    window.dispatchEvent(new Event("online"));
  });
  await expect.poll(shownIds, { timeout: 30_000, interval: 250 }).toEqual(stored.map((m) => String(m.id)));
}, 90_000);
