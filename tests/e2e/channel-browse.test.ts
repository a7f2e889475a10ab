/**
 * Public channels between two members in Chromium against the real service:
 * one the demo user creates shows in Sam's sidebar at once, and one Sam left
 * is offered under "Browse channels", where joining lists and opens it.
 */
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { channelId, post, startTwoMembers, type ApiSession, type TwoMembers } from "./support/chat-session";
import { startE2eService, type E2eService } from "./support/service";

/** The page and the service share two busy cores with other suites: give live updates time. */
const SLOW = { timeout: 15_000 };

let service: E2eService;
let members: TwoMembers;
let demo: ApiSession;
let sam: ApiSession;
let demoPage: Page;
let samPage: Page;

const sidebarRow = (page: Page, name: string) => page.getByTestId("sidebar").locator("button[data-channel-id]", { hasText: name });

beforeAll(async () => {
  service = await startE2eService();
  members = await startTwoMembers(service, { signIn: "token" });
  ({ demo: demoPage, sam: samPage, demoApi: demo, samApi: sam } = members);
  const general = await channelId(service, demo, "general");
  for (const page of [demoPage, samPage]) {
    await page.goto(`${service.uiUrl}/?channelId=${general}`);
    await page.getByTestId("sidebar").waitFor();
  }
});

afterAll(async () => {
  await members?.close();
  await service?.stop();
});

describe("public channels between two members", () => {
  it("shows a public channel the demo user creates in Sam's sidebar at once", async () => {
    await demoPage.getByRole("button", { name: "Create channel" }).first().click();
    await demoPage.getByLabel("Channel name *").fill("roadmap");
    await demoPage.getByRole("button", { name: "Create Channel", exact: true }).click();
    await sidebarRow(demoPage, "roadmap").waitFor();
    await sidebarRow(samPage, "roadmap").waitFor(SLOW);
  });

  it("offers a channel Sam left under Browse channels, and joining lists and opens it", async () => {
    const id = await channelId(service, demo, "roadmap");
    await service.api(`/chat/channels/${id}/leave`, { method: "POST", token: sam.token, body: {} });
    await sidebarRow(samPage, "roadmap").waitFor({ state: "detached", ...SLOW });
    await post(service, demo, id, "<p>while Sam was away</p>");

    await samPage.getByRole("button", { name: "Browse channels" }).click();
    const dialog = samPage.getByRole("dialog", { name: "Browse channels" });
    const offered = dialog.locator(`[data-joinable-channel-id="${id}"]`);
    await offered.waitFor();
    expect(await dialog.locator("[data-joinable-channel-id]").count()).toBe(1);
    await dialog.getByLabel("Search channels").fill("nothing like it");
    await dialog.getByText("No channels match your search.").waitFor();
    await dialog.getByLabel("Search channels").fill("road");
    await offered.getByRole("button", { name: "Join roadmap" }).click();
    await dialog.waitFor({ state: "detached" });
    await sidebarRow(samPage, "roadmap").waitFor();
    await samPage.locator(`[data-chat-area="${id}"]`).waitFor();
    await samPage.getByText("while Sam was away").waitFor();
    expect(await sidebarRow(samPage, "roadmap").count()).toBe(1);

    await samPage.getByRole("button", { name: "Browse channels" }).click();
    await dialog.getByText("You are in every public channel of this workspace.").waitFor();
    await samPage.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
  });
});
