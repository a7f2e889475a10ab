/**
 * Polls in Chromium against the real service: the demo user opens the poll
 * creator with "/poll", meets its checks, creates a poll, and both members vote;
 * both windows show the same counts and each their own "Voted" mark.
 */
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { channelId, createChannel, openChannel, startTwoMembers, type ApiSession, type TwoMembers } from "./support/chat-session";
import { startE2eService, type E2eService } from "./support/service";

/** The page and the service share two busy cores with other suites: give live updates time. */
const SLOW = { timeout: 15_000, interval: 100 };

let service: E2eService;
let members: TwoMembers;
let demo: ApiSession;
let sam: ApiSession;
let demoPage: Page;
let samPage: Page;
let channel = "";

const option = (page: Page, id: string) => page.locator(`[data-block="section"]:has([data-poll-result])`).nth(Number(id) - 1);
const result = (page: Page, id: string) => option(page, id).locator("[data-poll-result]").textContent();

beforeAll(async () => {
  service = await startE2eService();
  members = await startTwoMembers(service, { signIn: "token", viewport: { width: 1280, height: 900 } });
  ({ demo: demoPage, sam: samPage, demoApi: demo, samApi: sam } = members);
  channel = await createChannel(service, demo, "lunch-vote");
  await channelId(service, sam, "lunch-vote");
  await openChannel(demoPage, service, channel);
  await openChannel(samPage, service, channel);
});

afterAll(async () => {
  await members?.close();
  await service?.stop();
});

describe("polls between two members", () => {
  it("/poll opens the creator, which checks the question and the options", async () => {
    const editor = demoPage.locator('[data-channel-composer] [contenteditable="true"], [data-chat-area] [contenteditable="true"]').first();
    await editor.click();
    await editor.pressSequentially("/poll");
    await demoPage.locator('[data-suggestions="slash"]').getByRole("option", { name: /\/poll/ }).click();
    const dialog = demoPage.getByRole("dialog", { name: "Create Poll" });
    await dialog.waitFor();
    expect((await editor.textContent())?.trim()).toBe("");

    await dialog.getByRole("button", { name: "Create Poll" }).click();
    await dialog.getByText("Please enter a question").waitFor();
    await dialog.getByPlaceholder("What would you like to ask?").fill("Where do we eat?");
    await dialog.getByPlaceholder("Option 1").fill("Pizza");
    await dialog.getByRole("button", { name: "Create Poll" }).click();
    await dialog.getByText("Please provide at least 2 options").waitFor();

    for (let i = 0; i < 8; i += 1) await dialog.getByRole("button", { name: "Add Option" }).click();
    await dialog.getByText("Maximum 10 options allowed").waitFor();
    expect(await dialog.getByPlaceholder("Option 10").count()).toBe(1);
    for (let i = 0; i < 8; i += 1) await dialog.getByRole("button", { name: /^Remove option/ }).last().click();
    expect(await dialog.getByRole("button", { name: /^Remove option/ }).count()).toBe(0);

    await dialog.getByPlaceholder("Option 2").fill("Noodles");
    await dialog.getByRole("button", { name: "Create Poll" }).click();
    await dialog.waitFor({ state: "detached" });
  });

  it("shows the poll to both, and both see the same counts after each vote", async () => {
    for (const page of [demoPage, samPage]) {
      await page.locator("[data-blocks]").getByText("Where do we eat?").waitFor();
      await expect.poll(() => result(page, "1"), SLOW).toBe("0% (0 votes)");
    }
    await option(samPage, "1").getByRole("button", { name: "Vote", exact: true }).click();
    await option(demoPage, "1").getByRole("button", { name: "Vote", exact: true }).click();
    for (const page of [demoPage, samPage]) {
      await expect.poll(() => result(page, "1"), SLOW).toBe("100% (2 votes)");
      await expect.poll(() => option(page, "1").getByRole("button", { name: /Voted/ }).count(), SLOW).toBe(1);
    }

    // The demo user moves the vote: one each.
    await option(demoPage, "2").getByRole("button", { name: "Vote", exact: true }).click();
    for (const page of [demoPage, samPage]) {
      await expect.poll(() => result(page, "1"), SLOW).toBe("50% (1 vote)");
      await expect.poll(() => result(page, "2"), SLOW).toBe("50% (1 vote)");
    }
    await expect.poll(() => option(demoPage, "2").getByRole("button", { name: /Voted/ }).count(), SLOW).toBe(1);
    await expect.poll(() => option(demoPage, "1").getByRole("button", { name: /Voted/ }).count(), SLOW).toBe(0);
    await expect.poll(() => option(samPage, "1").getByRole("button", { name: /Voted/ }).count(), SLOW).toBe(1);
  });
});
