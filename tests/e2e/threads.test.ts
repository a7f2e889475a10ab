/**
 * Threads in Chromium against the real service: two members, one reply panel
 * open on each side. A reply appears live in the other member's open panel
 * and raises the parent's reply count in both timelines; an edit and a delete
 * reach the other panel; the parent's deletion shows in the open panel; Escape
 * closes it; the reply draft is kept per thread.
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

beforeAll(async () => {
  service = await startE2eService();
  members = await startTwoMembers(service);
  ({ demo, sam, demoApi } = members);
  channel = await createChannel(service, demoApi, `threads-${Date.now()}`);
}, 90_000);

afterAll(async () => {
  await members?.close();
  await service?.stop();
  expect(members?.pageErrors).toEqual([]);
});

const row = (page: Page, id: number) => page.locator(`[role="log"] [data-row="${id}"]`);
const panel = (page: Page) => page.locator("[data-thread-panel]");
const replyRows = (page: Page) => panel(page).locator("[data-reply-id]");
const summary = (page: Page, id: number) => row(page, id).locator("[data-thread-summary]");

async function openThreadOf(page: Page, id: number): Promise<void> {
  await row(page, id).hover();
  await row(page, id).getByRole("button", { name: /^(View|Start) thread$/ }).click();
  await panel(page).waitFor();
}

async function replyInPanel(page: Page, text: string): Promise<void> {
  const editor = panel(page).locator('[contenteditable="true"]');
  await editor.click();
  await editor.pressSequentially(text);
  await page.keyboard.press("Enter");
}

describe("a thread with two members", () => {
  let parent: number;

  beforeAll(async () => {
    parent = (await post(service, demoApi, channel, "<p>Which release do we ship?</p>")).id;
    await Promise.all([openChannel(demo, service, channel), openChannel(sam, service, channel)]);
    await Promise.all([row(demo, parent).waitFor(), row(sam, parent).waitFor()]);
  });

  it("shows a reply live in the other member's open panel and counts it on the parent in both timelines", async () => {
    await openThreadOf(demo, parent);
    await openThreadOf(sam, parent);
    await expect.poll(() => panel(sam).getByText("No replies yet").count()).toBe(1);
    await expect.poll(() => panel(sam).getByText("Which release do we ship?").count()).toBe(1);

    await replyInPanel(sam, "The one from Tuesday");
    await expect.poll(() => replyRows(demo).filter({ hasText: "The one from Tuesday" }).count()).toBe(1);
    // Answer and echo make one confirmed row for the author.
    await expect.poll(() => replyRows(sam).filter({ hasText: "The one from Tuesday" }).count()).toBe(1);
    await expect.poll(async () => (await replyRows(sam).first().getAttribute("data-reply-id")) ?? "").toMatch(/^\d+$/);
    for (const page of [demo, sam]) {
      await expect.poll(() => summary(page, parent).textContent()).toContain("1 reply");
      await expect.poll(() => panel(page).locator("[data-thread-count]").textContent()).toBe("1 reply");
    }

    await replyInPanel(demo, "Agreed");
    await expect.poll(() => replyRows(sam).allTextContents()).toEqual([expect.stringContaining("The one from Tuesday"), expect.stringContaining("Agreed")]);
    for (const page of [demo, sam]) await expect.poll(() => summary(page, parent).textContent()).toContain("2 replies");
    // Replies never enter the channel's timeline.
    expect(await demo.locator('[role="log"] [data-row]').filter({ hasText: "Agreed" }).count()).toBe(0);
  });

  it("carries an edit and a delete to the other panel, and the parent keeps its count", async () => {
    const mine = replyRows(demo).filter({ hasText: "Agreed" });
    await mine.hover();
    await mine.getByRole("button", { name: "Edit reply" }).click();
    const editor = mine.locator('[contenteditable="true"]');
    await editor.press("End");
    await editor.pressSequentially(" for Tuesday");
    await mine.getByRole("button", { name: "Save" }).click();
    await expect.poll(() => replyRows(sam).filter({ hasText: "Agreed for Tuesday" }).filter({ hasText: "(edited)" }).count()).toBe(1);

    const edited = replyRows(demo).filter({ hasText: "Agreed for Tuesday" });
    await edited.hover();
    await edited.getByRole("button", { name: "Delete reply" }).click();
    await demo.getByRole("dialog").getByRole("button", { name: "Delete" }).click();
    await expect.poll(() => replyRows(sam).filter({ hasText: "Agreed" }).count()).toBe(0);
    await expect.poll(() => replyRows(demo).count()).toBe(1);
    expect(await summary(sam, parent).textContent()).toContain("2 replies");
  });

  it("keeps a reply draft per thread and closes with Escape", async () => {
    const editor = panel(demo).locator('[contenteditable="true"]');
    await editor.click();
    await editor.pressSequentially("half a thought");
    await demo.keyboard.press("Escape");
    await expect.poll(() => panel(demo).count()).toBe(0);

    const other = (await post(service, demoApi, channel, "<p>Another topic</p>")).id;
    await row(demo, other).waitFor();
    await openThreadOf(demo, other);
    await expect.poll(() => panel(demo).locator('[contenteditable="true"]').textContent()).toBe("");
    await panel(demo).getByRole("button", { name: "Close thread" }).click();

    await openThreadOf(demo, parent);
    await expect.poll(() => panel(demo).locator('[contenteditable="true"]').textContent()).toBe("half a thought");
  });

  it("shows the open panel's parent as deleted when its author deletes it", async () => {
    await expect.poll(() => panel(sam).count()).toBe(1);
    await service.api(`/chat/channels/${channel}/messages/${parent}`, { method: "DELETE", token: demoApi.token });
    await expect.poll(() => panel(sam).locator("[data-thread-parent-deleted]").count()).toBe(1);
    expect(await replyRows(sam).count()).toBe(0);
    await panel(sam).getByRole("button", { name: "Close thread" }).click();
    await expect.poll(() => panel(sam).count()).toBe(0);
  });
});
