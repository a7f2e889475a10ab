/**
 * Reactions and pins in Chromium against the real service, with two members
 * looking at the same channel: a reaction and a pin made by one show for
 * both; choosing a pin in the header's list scrolls to its message, also when
 * the message is far older than the loaded history (the view pages back).
 */
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { startE2eService, type E2eService } from "./support/service";
import { createChannel, openChannel, post, startTwoMembers, type ApiSession, type TwoMembers } from "./support/chat-session";

let service: E2eService;
let members: TwoMembers;
let demo: Page;
let sam: Page;
let demoApi: ApiSession;
let channel: string;
let oldest: number;
let latest: number;

beforeAll(async () => {
  service = await startE2eService();
  members = await startTwoMembers(service);
  ({ demo, sam, demoApi } = members);
  channel = await createChannel(service, demoApi, `marks-${Date.now()}`);
  // Far more than one page: the first message starts out unloaded.
  oldest = (await post(service, demoApi, channel, "<p>The very first decision</p>")).id;
  for (let i = 1; i < 130; i += 1) await post(service, demoApi, channel, `<p>filler ${i}</p>`);
  latest = (await post(service, demoApi, channel, "<p>Ship it on Friday?</p>")).id;
  await Promise.all([openChannel(demo, service, channel), openChannel(sam, service, channel)]);
  await Promise.all([row(demo, latest).waitFor(), row(sam, latest).waitFor()]);
}, 120_000);

afterAll(async () => {
  await members?.close();
  await service?.stop();
  expect(members?.pageErrors).toEqual([]);
});

const row = (page: Page, id: number) => page.locator(`[role="log"] [data-row="${id}"]`);
const chip = (page: Page, id: number, emoji: string) => row(page, id).locator(`[data-reaction="${emoji}"]`);
const pinsButton = (page: Page) => page.locator("[data-pins-button]");

/** Whether the message's element lies inside the visible part of the timeline. */
function inView(page: Page, id: number): Promise<boolean> {
  return page.evaluate((messageId) => {
    const element = document.getElementById(`message-${messageId}`);
    const box = document.querySelector("[data-timeline-scroll]")?.getBoundingClientRect();
    if (!element || !box) return false;
    const rect = element.getBoundingClientRect();
    return rect.top >= box.top - 1 && rect.bottom <= box.bottom + 1;
  }, id);
}

async function toolbarButton(page: Page, id: number, name: string) {
  await row(page, id).hover();
  return row(page, id).locator("[data-reaction-toolbar], [data-mark-toolbar]").getByRole("button", { name, exact: true });
}

describe("reactions and pins with two members", () => {
  it("a reaction shows for both, and the other member's click joins it", async () => {
    await (await toolbarButton(demo, latest, "React 👍")).click();
    for (const page of [demo, sam]) await expect.poll(() => chip(page, latest, "👍").textContent()).toBe("👍1");
    expect(await chip(demo, latest, "👍").getAttribute("aria-pressed")).toBe("true");
    expect(await chip(sam, latest, "👍").getAttribute("aria-pressed")).toBe("false");

    await chip(sam, latest, "👍").click();
    for (const page of [demo, sam]) {
      await expect.poll(() => chip(page, latest, "👍").textContent()).toBe("👍2");
      await expect.poll(() => chip(page, latest, "👍").getAttribute("title")).toBe("2 people reacted");
    }
    expect(await chip(sam, latest, "👍").getAttribute("aria-pressed")).toBe("true");
  });

  it("the picker finds an emoji by name and the pick reaches the other member", async () => {
    await (await toolbarButton(sam, latest, "Add reaction")).click();
    const picker = sam.locator("[data-reaction-picker]");
    await picker.getByRole("searchbox", { name: "Search emoji" }).fill("rocket");
    await picker.locator('[data-emoji="🚀"]').click();
    for (const page of [demo, sam]) await expect.poll(() => chip(page, latest, "🚀").textContent()).toBe("🚀1");
    // Chips keep their places: the new emoji comes after 👍.
    const order = await row(demo, latest).locator("[data-reaction]").evaluateAll((chips) => chips.map((chip) => chip.getAttribute("data-reaction")));
    expect(order).toEqual(["👍", "🚀"]);
  });

  it("a pin shows for both, in the row and in the header's count", async () => {
    await (await toolbarButton(demo, latest, "Pin message")).click();
    for (const page of [demo, sam]) {
      await expect.poll(() => row(page, latest).locator("[data-pinned]").count()).toBe(1);
      await expect.poll(() => pinsButton(page).getAttribute("title")).toBe("1 pinned message");
    }
  });

  it("choosing a pin scrolls to its message and highlights it", async () => {
    const scroller = sam.locator("[data-timeline-scroll]");
    await scroller.evaluate((element) => {
      element.scrollTop = 0;
    });
    await expect.poll(() => inView(sam, latest)).toBe(false);
    await pinsButton(sam).click();
    await sam.locator(`[data-pins-list] [data-pin="${latest}"] button[title="Jump to message"]`).click();
    await expect.poll(() => inView(sam, latest)).toBe(true);
    await expect.poll(() => sam.locator(`#message-${latest}[data-jump-highlight]`).count()).toBe(1);
  });

  it("choosing a pin of a message older than the loaded history pages back to it", async () => {
    await service.api(`/chat/channels/${channel}/pins`, { token: demoApi.token, body: { messageId: oldest } });
    await expect.poll(() => pinsButton(sam).getAttribute("title")).toBe("2 pinned messages");
    expect(await sam.locator(`#message-${oldest}`).count()).toBe(0);

    await pinsButton(sam).click();
    const items = sam.locator("[data-pins-list] [data-pin]");
    await expect.poll(() => items.first().getAttribute("data-pin")).toBe(String(oldest));
    await items.first().locator('button[title="Jump to message"]').click();
    await expect.poll(() => inView(sam, oldest), { timeout: 15_000 }).toBe(true);
    expect(await sam.locator(`#message-${oldest}`).textContent()).toContain("The very first decision");
    await expect.poll(() => row(sam, oldest).locator("[data-pinned]").count()).toBe(1);
  });
});
