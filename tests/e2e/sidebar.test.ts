/**
 * The sidebar's live state in Chromium against the real service, with two
 * members: the demo user in two windows, and Sam, who posts and whose own
 * window comes and goes.
 */
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { launchChromium, type LaunchedBrowser } from "./support/browser";
import { sessionWindow } from "./support/chat-session";
import { startE2eService, type E2eService } from "./support/service";

const PASSWORD = "orbisk-demo";

interface Grant {
  token: string;
  userId: string;
  orgId: string;
}

let service: E2eService;
let demoBrowser: LaunchedBrowser;
let samBrowser: LaunchedBrowser;
let demo: Grant;
let sam: Grant;
let channels: { id: string; name: string }[];
const pageErrors: string[] = [];

const channelId = (name: string) => {
  const found = channels.find((channel) => channel.name === name);
  if (!found) throw new Error(`the demo seed has no channel "${name}"`);
  return found.id;
};

async function signIn(email: string) {
  return service.api<Grant>("/auth/login", { method: "POST", body: { email, password: PASSWORD } });
}

/** A window of the signed-in user, open on a channel. */
async function openWindow(browser: LaunchedBrowser, grant: Grant, channel: string): Promise<Page> {
  const page = await sessionWindow(browser.context, service, grant, { width: 1280, height: 800 }, pageErrors);
  await page.goto(`${service.uiUrl}/?channelId=${channelId(channel)}`);
  await page.getByTestId("sidebar").waitFor();
  return page;
}

const row = (page: Page, name: string) => page.locator(`[data-testid="sidebar"] button[data-channel-id="${channelId(name)}"]`);
const badgeOf = (page: Page, name: string) => row(page, name).getByTestId("unread-badge");
const titleCount = async (page: Page) => Number(/^\((\d+)\) Orbisk$/.exec(await page.title())?.[1] ?? 0);

async function post(grant: Grant, channel: string, text: string) {
  await service.api(`/chat/channels/${channelId(channel)}/messages`, { method: "POST", token: grant.token, body: { text } });
}

beforeAll(async () => {
  service = await startE2eService();
  demoBrowser = await launchChromium();
  samBrowser = await launchChromium();
  demo = await signIn("demo@orbisk.dev");
  sam = await signIn("sam@orbisk.dev");
  const answer = await service.api<{ channels: { id: string | number; name: string }[] }>(`/chat/channels?orgId=${demo.orgId}`, {
    token: demo.token,
  });
  channels = answer.channels.map((channel) => ({ id: String(channel.id), name: channel.name }));
});

afterAll(async () => {
  await samBrowser?.close();
  await demoBrowser?.close();
  await service?.stop();
});

describe("unread state between two members", () => {
  let first: Page;
  let second: Page;

  beforeAll(async () => {
    first = await openWindow(demoBrowser, demo, "general");
    second = await openWindow(demoBrowser, demo, "general");
    for (const page of [first, second]) await row(page, "random").waitFor();
  });

  it("raises the badge and the title count live when the other member posts", async () => {
    await post(sam, "random", "<p>seed</p>");
    await badgeOf(first, "random").waitFor();
    const before = Number(await badgeOf(first, "random").textContent());
    const titleBefore = await titleCount(first);

    await post(sam, "random", "<p>lunch at noon?</p>");

    await expect.poll(async () => Number(await badgeOf(first, "random").textContent())).toBe(before + 1);
    await expect.poll(() => titleCount(first)).toBe(titleBefore + 1);
    await expect.poll(async () => Number(await badgeOf(second, "random").textContent())).toBe(before + 1);
    await expect.poll(async () => (await row(first, "random").getAttribute("class")) ?? "").toContain("font-semibold");
  });

  it("clears the badge on both windows when one of them opens the channel", async () => {
    const titleBefore = await titleCount(second);
    const unread = Number(await badgeOf(second, "random").textContent());
    await first.bringToFront();
    await row(first, "random").click();

    await badgeOf(first, "random").waitFor({ state: "detached" });
    await badgeOf(second, "random").waitFor({ state: "detached" });
    await expect.poll(() => titleCount(second)).toBe(titleBefore - unread);
  });
});

describe("presence", () => {
  it("turns the other member's dot offline after their socket closes", async () => {
    const watcher = await openWindow(demoBrowser, demo, "general");
    const samDot = watcher.locator(`[data-testid="sidebar"] [data-member-id="${sam.userId}"] [data-presence]`);
    const samWindow = await openWindow(samBrowser, sam, "general");
    await expect.poll(() => samDot.getAttribute("data-presence")).toBe("online");

    await samWindow.close();

    await expect.poll(() => samDot.getAttribute("data-presence"), { timeout: 10_000 }).toBe("offline");
  });
});

describe("quick switcher", () => {
  it("opens the channel typed in part on Enter", async () => {
    const page = await openWindow(demoBrowser, demo, "general");
    await page.keyboard.press("Control+k");
    const input = page.getByPlaceholder("Jump to a channel or person...");
    await input.waitFor();
    await input.fill("engin");
    await page.keyboard.press("Enter");
    await page.waitForURL((url) => url.searchParams.get("channelId") === channelId("engineering"));
    await expect.poll(() => row(page, "engineering").getAttribute("aria-current")).toBe("page");
    await input.waitFor({ state: "detached" });
  });
});

describe("profile sheet", () => {
  it("opens from a person's avatar in the sidebar with their details, fetched from the service", async () => {
    const page = await openWindow(demoBrowser, demo, "general");
    await page.locator(`[data-testid="sidebar"] [data-member-id="${sam.userId}"] button[aria-label^="View profile of"]`).click();
    const sheet = page.getByTestId("profile-sheet");
    await sheet.getByTestId("profile-content").waitFor();
    expect(await sheet.getByText("sam@orbisk.dev").count()).toBeGreaterThan(0);
    await sheet.getByText("Teammate", { exact: true }).waitFor();
    await sheet.getByText("A closer look at who you are chatting with").waitFor();
    await page.keyboard.press("Escape");
    await sheet.waitFor({ state: "detached" });
  });
});

describe("page errors", () => {
  it("had none", () => {
    expect(pageErrors).toEqual([]);
  });
});
