/**
 * The activity feed, the home view and the assistant's quick prompts in
 * Chromium against the real service, with two members: a mention one sends
 * from the composer shows in the other's feed, opening the feed marks it read
 * for good, and choosing it opens the channel at the message; home lists a
 * pin and a bookmark; a quick prompt fills the assistant's composer and sends
 * nothing by itself.
 */
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { startE2eService, type E2eService } from "./support/service";
import { channelId, createChannel, openChannel, post, serviceMessages, startTwoMembers, type ApiSession, type TwoMembers } from "./support/chat-session";

let service: E2eService;
let members: TwoMembers | undefined;
let demo: Page;
let sam: Page;
let demoApi: ApiSession;
let samApi: ApiSession;
let channel: string;
let channelName: string;
beforeAll(async () => {
  service = await startE2eService();
  members = await startTwoMembers(service);
  ({ demo, sam, demoApi, samApi } = members);
  channelName = `activity-${Date.now()}`;
  channel = await createChannel(service, demoApi, channelName);
  // History above the mention, so opening the channel at it has to scroll.
  for (let i = 0; i < 60; i += 1) await post(service, demoApi, channel, `<p>earlier ${i}</p>`);
}, 120_000);

afterAll(async () => {
  await members?.close();
  await service?.stop();
  expect(members?.pageErrors).toEqual([]);
});

const feedItems = (page: Page) => page.locator("[data-activity-view] [data-activity-item]");

async function openView(page: Page, view: string): Promise<void> {
  await page.goto(`${service.uiUrl}/?view=${view}`);
  await page.locator(`[data-main-area="${view}"]`).waitFor();
}

interface FeedAnswer {
  activity: { id: string; kind: string; messageId: string; unread: boolean }[];
}

describe("activity, home and quick prompts with two members", () => {
  let mentionId = "";

  it("a mention sent from the composer shows in the other member's feed, and reading it there lasts", async () => {
    await openChannel(sam, service, channel);
    const editor = sam.locator('[data-channel-composer] [contenteditable="true"]');
    await editor.click();
    await editor.pressSequentially("Could you check this @demo");
    const suggestions = sam.locator('[data-suggestions="mention"]');
    await expect.poll(() => suggestions.getByRole("option").allInnerTexts()).toEqual([expect.stringContaining("demo@orbisk.dev")]);
    await sam.keyboard.press("Enter");
    await editor.pressSequentially("before Friday");
    await sam.keyboard.press("Enter");
    await expect.poll(async () => (await serviceMessages(service, samApi, channel)).at(-1)?.text ?? "").toContain("before Friday");
    mentionId = String((await serviceMessages(service, samApi, channel)).at(-1)?.id);

    await openView(demo, "activity");
    await expect.poll(() => feedItems(demo).count()).toBe(1);
    const item = feedItems(demo).first();
    expect(await item.innerText()).toMatch(/Sam Rivera mentioned you/);
    expect(await item.innerText()).toContain(`#${channelName}`);
    expect(await item.innerText()).toContain("before Friday");
    expect(await item.innerText()).toMatch(/Mention · (Just now|\d+m ago)/);
    // Shown unread this time; opening the feed told the service it was read.
    expect(await item.getAttribute("data-unread")).toBe("true");
    await expect.poll(() => demo.getByRole("img", { name: "Unread activity" }).count()).toBe(1);
    await expect
      .poll(async () => (await service.api<FeedAnswer>("/chat/activity", { token: demoApi.token })).activity.map((a) => a.unread))
      .toEqual([false]);

    // Sam's own feed holds nothing of what Sam did.
    expect((await service.api<FeedAnswer>("/chat/activity", { token: samApi.token })).activity).toEqual([]);

    await demo.reload();
    await demo.locator('[data-main-area="activity"]').waitFor();
    await expect.poll(() => feedItems(demo).count()).toBe(1);
    expect(await feedItems(demo).first().getAttribute("data-unread")).toBe("false");
    expect(await demo.getByRole("img", { name: "Unread activity" }).count()).toBe(0);
    await expect.poll(() => demo.getByText("You're caught up.").count()).toBe(1);
  });

  it("filters the feed by kind", async () => {
    const filters = demo.getByRole("group", { name: "Filter activity" });
    await filters.getByRole("button", { name: "Reactions", exact: true }).click();
    await expect.poll(() => demo.getByText("No activity yet").count()).toBe(1);
    expect(await demo.getByText("Reactions to your messages will appear here.").count()).toBe(1);
    await filters.getByRole("button", { name: "Mentions", exact: true }).click();
    await expect.poll(() => feedItems(demo).count()).toBe(1);
  });

  it("choosing an item opens its channel at the message", async () => {
    await feedItems(demo).first().click();
    await demo.waitForURL((url) => url.searchParams.get("channelId") === channel);
    const message = demo.locator(`#message-${mentionId}`);
    await message.waitFor();
    await expect.poll(() => demo.locator(`#message-${mentionId}[data-jump-highlight]`).count()).toBe(1);
  });

  it("home lists a pinned message and a bookmark, and a row opens its message", async () => {
    const pinned = await post(service, samApi, channel, "<p>Launch checklist lives here</p>");
    const saved = await post(service, samApi, channel, "<p>Remember the retro notes</p>");
    await service.api(`/chat/channels/${channel}/pins`, { token: samApi.token, body: { messageId: pinned.id } });
    await service.api("/chat/bookmarks", { token: demoApi.token, body: { channelId: channel, messageId: saved.id } });

    await openView(demo, "home");
    const tabs = demo.getByRole("tablist", { name: "Home" });
    await expect.poll(() => tabs.getByRole("tab", { name: "Pins 1" }).count()).toBe(1);
    await expect.poll(() => tabs.getByRole("tab", { name: "Bookmarks 1" }).count()).toBe(1);
    const pinRows = demo.getByRole("list", { name: "Pinned messages" }).locator("[data-home-entry]");
    await expect.poll(() => pinRows.count()).toBe(1);
    expect(await pinRows.first().innerText()).toContain("Launch checklist lives here");
    expect(await pinRows.first().innerText()).toContain(`#${channelName}`);

    await tabs.getByRole("tab", { name: "Bookmarks 1" }).click();
    const bookmarkRows = demo.getByRole("list", { name: "Bookmarks" }).locator("[data-home-entry]");
    await expect.poll(() => bookmarkRows.count()).toBe(1);
    expect(await bookmarkRows.first().innerText()).toContain("Remember the retro notes");

    await bookmarkRows.first().click();
    await demo.waitForURL((url) => url.searchParams.get("channelId") === channel);
    await expect.poll(() => demo.locator(`#message-${saved.id}[data-jump-highlight]`).count()).toBe(1);
  });

  it("a quick prompt fills the assistant's composer and sends nothing until the user does", async () => {
    const assistant = await channelId(service, demoApi, "assistant");
    await demo.goto(`${service.uiUrl}/?channelId=${assistant}`);
    const panel = demo.locator("[data-quick-prompts]");
    await panel.waitFor();
    expect(await panel.innerText()).toContain("AI responses coming soon. Click prompts to start conversations.");
    const editor = demo.locator('[data-channel-composer] [contenteditable="true"]');
    await editor.waitFor();

    await panel.getByRole("button", { name: "My mentions", exact: true }).click();
    await expect.poll(() => editor.innerText()).toBe("Show me all my mentions from the last 24 hours");
    expect(await panel.getByRole("button", { name: "My mentions", exact: true }).getAttribute("title")).toBe("See where you were mentioned");
    expect(await serviceMessages(service, demoApi, assistant)).toEqual([]);

    // Folding a category hides its prompts.
    await panel.getByRole("button", { name: "Team Insights" }).click();
    expect(await panel.getByRole("button", { name: "Who's active", exact: true }).count()).toBe(0);

    await editor.click();
    await demo.keyboard.press("End");
    await demo.keyboard.press("Enter");
    await expect.poll(async () => (await serviceMessages(service, demoApi, assistant)).map((m) => m.text)).toEqual([
      expect.stringContaining("Show me all my mentions from the last 24 hours"),
    ]);
  });
});
