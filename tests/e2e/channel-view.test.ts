/**
 * The channel view in Chromium against the real service: two members in two
 * browsers chat in #general, edit and delete propagate, paging back keeps the
 * view steady, and a message sent while the service is down is retried once.
 */
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { startE2eService, type E2eService } from "./support/service";
import {
  channelId,
  createChannel,
  openChannel,
  post,
  sendFromComposer,
  serviceMessages,
  startTwoMembers,
  type ApiSession,
  type TwoMembers,
} from "./support/chat-session";

let service: E2eService;
let members: TwoMembers;
let demo: Page;
let sam: Page;
let demoApi: ApiSession;
let samApi: ApiSession;
let general: string;

beforeAll(async () => {
  service = await startE2eService();
  members = await startTwoMembers(service);
  ({ demo, sam, demoApi, samApi } = members);
  general = await channelId(service, demoApi, "general");
}, 90_000);

afterAll(async () => {
  await members?.close();
  await service?.stop();
  expect(members?.pageErrors).toEqual([]);
});

const rows = (page: Page, text: string) => page.locator('[role="log"] [data-row]').filter({ hasText: text });
const rowCount = (page: Page, text: string) => rows(page, text).count();

describe("two members in #general", () => {
  const text = `Hello from demo ${Date.now()}`;
  const edited = `${text} (revised)`;

  beforeAll(async () => {
    await Promise.all([openChannel(demo, service, general), openChannel(sam, service, general)]);
  });

  it("shows a sent message once to its author and live to the other member", async () => {
    await sendFromComposer(demo, text);
    await expect.poll(() => rowCount(demo, text)).toBe(1);
    await expect.poll(() => rowCount(sam, text)).toBe(1);
    // The answer and the echo both arrived: still one row, confirmed under the service's id.
    await expect.poll(async () => (await serviceMessages(service, demoApi, general)).filter((m) => m.text.includes(text)).length).toBe(1);
    await expect.poll(() => rows(demo, text).locator(".message-optimistic").count()).toBe(0);
    expect(await rowCount(demo, text)).toBe(1);
    const id = await rows(demo, text).getAttribute("data-row");
    expect(id).toMatch(/^\d+$/);
    // The composer was emptied for the next message.
    expect((await demo.locator('[data-channel-composer] [contenteditable="true"]').textContent())?.trim()).toBe("");
  });

  it("propagates an edit to both members, with the edited mark", async () => {
    const row = rows(demo, text);
    await row.hover();
    await row.getByRole("button", { name: "Edit message" }).click();
    const editor = row.locator('[contenteditable="true"]');
    await editor.click();
    await demo.keyboard.press("End");
    await editor.pressSequentially(" (revised)");
    await row.getByRole("button", { name: "Save" }).click();
    for (const page of [demo, sam]) {
      await expect.poll(() => rowCount(page, edited)).toBe(1);
      await rows(page, edited).getByText("(edited)").waitFor();
    }
  });

  it("opens the last own message for editing with Up arrow in the empty composer; Escape cancels", async () => {
    const editor = demo.locator('[data-channel-composer] [contenteditable="true"]');
    await editor.click();
    await demo.keyboard.press("ArrowUp");
    const row = rows(demo, edited);
    await row.getByRole("button", { name: "Save" }).waitFor();
    await row.locator('[contenteditable="true"]').press("Escape");
    await expect.poll(() => row.getByRole("button", { name: "Save" }).count()).toBe(0);
  });

  it("deletes after the confirmation, for both members", async () => {
    const row = rows(demo, edited);
    await row.hover();
    await row.getByRole("button", { name: "Delete message" }).click();
    const dialog = demo.getByRole("dialog", { name: "Delete Message" });
    await dialog.getByText("Are you sure you want to delete this message? This action cannot be undone.").waitFor();
    await dialog.getByRole("button", { name: "Delete", exact: true }).click();
    await dialog.waitFor({ state: "detached" });
    for (const page of [demo, sam]) await expect.poll(() => rowCount(page, edited)).toBe(0);
  });

  it("keeps messages typed while offline and sends them in order, once each, when the network returns", async () => {
    const stamp = Date.now();
    const texts = [1, 2, 3].map((n) => `Offline note ${n} ${stamp}`);
    await demo.context().setOffline(true);
    for (const text of texts) await sendFromComposer(demo, text);
    for (const text of texts) await rows(demo, text).locator(".message-optimistic").waitFor();
    expect(await demo.getByText("(failed to send)").count()).toBe(0);
    await demo.context().setOffline(false);
    for (const text of texts) await expect.poll(() => rows(demo, text).locator(".message-optimistic").count()).toBe(0);
    const stored = (await serviceMessages(service, demoApi, general)).filter((m) => m.text.includes(`${stamp}`));
    expect(stored.map((m) => m.text.replace(/<[^>]+>/g, ""))).toEqual(texts);
    for (const text of texts) expect(await rowCount(demo, text)).toBe(1);
    for (const text of texts) await expect.poll(() => rowCount(sam, text)).toBe(1);
  });

  it("keeps a message sent while the service is down as failed, and the retry after the restart sends it once", async () => {
    const offline = `Sent while the service was down ${Date.now()}`;
    await service.halt();
    await sendFromComposer(demo, offline);
    const row = rows(demo, offline);
    await row.getByText("(failed to send)").waitFor();
    await service.restart();
    await row.getByRole("button", { name: "Retry" }).click();
    await expect.poll(() => row.getByText("(failed to send)").count()).toBe(0);
    await expect.poll(() => row.getAttribute("data-row")).toMatch(/^\d+$/);
    expect(await rowCount(demo, offline)).toBe(1);
    const stored = (await serviceMessages(service, demoApi, general)).filter((m) => m.text.includes(offline));
    expect(stored).toHaveLength(1);
    // The other member's window catches up once its socket is back.
    await expect.poll(() => rowCount(sam, offline), { timeout: 30_000 }).toBe(1);
  }, 90_000);
});

describe("paging back", () => {
  it("adds 50 older messages per page above a divider while the message in view stays put", async () => {
    const channel = await createChannel(service, samApi, `paging-${Date.now()}`);
    for (let n = 1; n <= 120; n += 1) await post(service, samApi, channel, `<p>Page message ${n}</p>`);
    await openChannel(demo, service, channel);
    const all = demo.locator('[role="log"] [data-row]');
    await expect.poll(() => all.count()).toBe(50);
    const scroller = demo.locator("[data-timeline-scroll]");
    const topOf = (n: number) => rows(demo, `Page message ${n}`).evaluate((el) => el.getBoundingClientRect().top);

    for (const [oldest, expected] of [[71, 100], [21, 120]] as const) {
      await scroller.evaluate((el) => el.scrollTo({ top: 0 }));
      // The oldest row loses its author header once its predecessor arrives; the row after it is the fixed point.
      const before = await topOf(oldest + 1);
      await expect.poll(() => all.count()).toBe(expected);
      await expect.poll(() => demo.getByText("Loading older messages...").count()).toBe(0);
      expect(Math.abs((await topOf(oldest + 1)) - before)).toBeLessThanOrEqual(2);
      expect(await rows(demo, `Page message ${oldest}`).locator("[data-pagination-boundary]").getByText("Older messages").count()).toBe(1);
    }
    const texts = await all.evaluateAll((els) => els.map((el) => el.textContent ?? ""));
    const numbers = texts.map((t) => Number(/Page message (\d+)/.exec(t)?.[1]));
    expect(numbers).toEqual(Array.from({ length: 120 }, (_, i) => i + 1));
    expect(await demo.locator("[data-pagination-boundary]").count()).toBe(2);
  }, 90_000);
});
