/**
 * Channel management between two members in Chromium against the real
 * service: the demo user creates a private channel, invites Sam, renames it,
 * takes Sam out while Sam's details panel is open, watches Sam leave from an
 * open panel, and deletes it; each step shows for both at once.
 */
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { channelId, startTwoMembers, type ApiSession, type TwoMembers } from "./support/chat-session";
import { startE2eService, type E2eService } from "./support/service";

/** The page and the service share two busy cores with other suites: give live updates time. */
const SLOW = { timeout: 15_000, interval: 100 };

let service: E2eService;
let members: TwoMembers;
let demo: ApiSession;
let sam: ApiSession;
let demoPage: Page;
let samPage: Page;

async function openAt(page: Page, channel: string): Promise<void> {
  await page.goto(`${service.uiUrl}/?channelId=${channel}`);
  await page.getByTestId("sidebar").waitFor();
}

const sidebarRow = (page: Page, name: string) => page.getByTestId("sidebar").locator("button[data-channel-id]", { hasText: name });
const panel = (page: Page) => page.getByTestId("channel-details");
const memberRows = (page: Page) => panel(page).locator("[data-member-id]");

async function openDetails(page: Page, tab: "About" | "Members"): Promise<void> {
  await page.getByRole("button", { name: "Channel details" }).click();
  await panel(page).waitFor();
  await panel(page).getByRole("tab", { name: tab }).click();
}

async function invite(id: string, userId: string): Promise<void> {
  await service.api(`/chat/channels/${id}/invite`, { method: "POST", token: demo.token, body: { userId } });
}

beforeAll(async () => {
  service = await startE2eService();
  members = await startTwoMembers(service, { signIn: "token" });
  ({ demo: demoPage, sam: samPage, demoApi: demo, samApi: sam } = members);
  const general = await channelId(service, demo, "general");
  await openAt(demoPage, general);
  await openAt(samPage, general);
});

afterAll(async () => {
  await members?.close();
  await service?.stop();
});

describe("channel management between two members", () => {
  let id = "";

  it("refuses a name of punctuation only with the service's reason", async () => {
    await demoPage.getByRole("button", { name: "Create channel" }).first().click();
    await demoPage.getByLabel("Channel name *").fill("!!!");
    await demoPage.getByRole("button", { name: "Create Channel", exact: true }).click();
    await demoPage.getByText("Failed to create channel: Channel names need at least one letter or number").waitFor();
    await demoPage.getByRole("dialog", { name: "Channel not created" }).getByRole("button", { name: "OK", exact: true }).click();
    await demoPage.getByRole("dialog", { name: "Create Channel" }).getByRole("button", { name: "Cancel", exact: true }).click();
    await demoPage.getByRole("dialog", { name: "Create Channel" }).waitFor({ state: "detached" });
  });

  it("creates a private channel that opens at once, and Sam sees it live once invited", async () => {
    await demoPage.getByRole("button", { name: "Create channel" }).first().click();
    await demoPage.getByLabel("Channel name *").fill("launch-plans");
    await demoPage.getByLabel("Description (optional)").fill("Dates and owners");
    await demoPage.getByRole("radio", { name: /Private/ }).click();
    await demoPage.getByRole("button", { name: "Create Channel", exact: true }).click();
    await sidebarRow(demoPage, "launch-plans").waitFor();
    id = await channelId(service, demo, "launch-plans");
    await demoPage.locator(`[data-chat-area="${id}"]`).waitFor();
    expect(await sidebarRow(samPage, "launch-plans").count()).toBe(0);

    await openDetails(demoPage, "Members");
    await panel(demoPage).getByRole("button", { name: "Add Members" }).click();
    await panel(demoPage).getByPlaceholder("Search members...").fill("sam");
    await panel(demoPage).getByRole("button", { name: /sam@orbisk\.dev/ }).click();
    await expect.poll(() => memberRows(demoPage).count(), SLOW).toBe(2);
    await sidebarRow(samPage, "launch-plans").waitFor();
  });

  it("renames from the panel and both members see the new name", async () => {
    await panel(demoPage).getByRole("tab", { name: "About" }).click();
    await panel(demoPage).getByTitle("Click to edit").first().click();
    const field = panel(demoPage).getByLabel("Channel name");
    await field.fill("launch-2026");
    await field.press("Enter");
    await sidebarRow(demoPage, "launch-2026").waitFor();
    await sidebarRow(samPage, "launch-2026").waitFor();
    expect(await sidebarRow(samPage, "launch-plans").count()).toBe(0);
    await demoPage.keyboard.press("Escape");
  });

  it("takes Sam out while Sam's details panel is open: Sam loses the channel at once", async () => {
    await sidebarRow(samPage, "launch-2026").click();
    await samPage.locator(`[data-chat-area="${id}"]`).waitFor();
    await openDetails(samPage, "Members");
    await expect.poll(() => memberRows(samPage).count(), SLOW).toBe(2);

    await openDetails(demoPage, "Members");
    await panel(demoPage).getByRole("button", { name: /^Remove Sam/ }).click();
    await expect.poll(() => memberRows(demoPage).count(), SLOW).toBe(1);

    await panel(samPage).waitFor({ state: "detached" });
    await sidebarRow(samPage, "launch-2026").waitFor({ state: "detached" });
    await samPage.getByText("You are no longer a member of #launch-2026.").waitFor();
  });

  it("shows Sam leaving in the demo user's open panel", async () => {
    await invite(id, sam.userId);
    await expect.poll(() => memberRows(demoPage).count(), SLOW).toBe(2);
    await sidebarRow(samPage, "launch-2026").click();
    await openDetails(samPage, "About");
    await panel(samPage).getByRole("button", { name: "Leave Channel" }).click();
    await samPage.getByRole("button", { name: "Leave Channel" }).last().click();
    await sidebarRow(samPage, "launch-2026").waitFor({ state: "detached" });
    await expect.poll(() => memberRows(demoPage).count(), SLOW).toBe(1);
    await demoPage.keyboard.press("Escape");
  });

  it("deletes with confirmation and the channel closes for Sam with a notice", async () => {
    await invite(id, sam.userId);
    await sidebarRow(samPage, "launch-2026").click();
    await samPage.locator(`[data-chat-area="${id}"]`).waitFor();

    await openDetails(demoPage, "About");
    await panel(demoPage).getByRole("button", { name: "Delete Channel" }).click();
    await demoPage.getByText("Are you sure you want to delete #launch-2026? This action cannot be undone.", { exact: false }).waitFor();
    await demoPage.getByRole("button", { name: "Delete Channel" }).last().click();

    await sidebarRow(demoPage, "launch-2026").waitFor({ state: "detached" });
    await sidebarRow(samPage, "launch-2026").waitFor({ state: "detached" });
    await samPage.getByText("#launch-2026 was deleted.").waitFor();
    await samPage.locator(`[data-chat-area="${id}"]`).waitFor({ state: "detached" });
    expect(await demoPage.getByText("#launch-2026 was deleted.").count()).toBe(0);
    expect(members.pageErrors).toEqual([]);
  });
});
