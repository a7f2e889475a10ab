/**
 * Workspaces in Chromium against the real service: creating a second
 * workspace from the rail, switching back and forth (each shows its own
 * channels and reopens the channel last open there, also with Ctrl+1/Ctrl+2),
 * and an invitation link opened while signed in, which joins after the user
 * confirms; leaving a workspace takes it off the rail, but never the last owner.
 */
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { launchChromium, type LaunchedBrowser } from "./support/browser";
import { startE2eService, type E2eService } from "./support/service";

const DEMO = { email: "demo@orbisk.dev", password: "orbisk-demo" };

let service: E2eService;
let browser: LaunchedBrowser;
let page: Page;
let pageErrors: string[];

beforeAll(async () => {
  service = await startE2eService();
  browser = await launchChromium();
});
afterAll(async () => {
  await browser?.close();
  await service?.stop();
});
afterEach(() => {
  expect(pageErrors).toEqual([]);
});

async function signInFresh(email: string, password: string) {
  await page?.close();
  pageErrors = [];
  page = await browser.context.newPage();
  page.on("pageerror", (error) => pageErrors.push(error.message));
  await page.setViewportSize({ width: 1280, height: 800 });
  await page.goto(`${service.uiUrl}/login`);
  await page.evaluate(() => localStorage.clear());
  await page.reload();
  await page.getByLabel("Email address").fill(email);
  await page.getByLabel("Password", { exact: true }).fill(password);
  await page.getByRole("button", { name: "Sign in", exact: true }).click();
}

const sidebar = () => page.getByTestId("sidebar");
const channelRow = (name: string) => sidebar().getByRole("button", { name, exact: true });
const openChannelId = () => new URL(page.url()).searchParams.get("channelId");

async function openedChannelName() {
  return sidebar().locator("[data-channel-id][aria-current=page]").innerText();
}

describe("switching workspaces", () => {
  beforeAll(async () => signInFresh(DEMO.email, DEMO.password));

  it("creates a second workspace from the rail and lands in it with both on the rail", async () => {
    await page.getByRole("button", { name: "Switch to Orbisk Demo" }).waitFor();
    await page.getByRole("button", { name: "Add organization" }).click();
    const dialog = page.getByRole("dialog", { name: "Create Organization" });
    await dialog.getByLabel("Organization name").fill("Quartz Works");
    await dialog.getByTestId("workspace-url").getByText("Workspace URL is available").waitFor();
    await dialog.getByRole("button", { name: /^21-100/ }).click();
    await dialog.getByRole("button", { name: "Create workspace" }).click();
    const invite = page.getByRole("dialog", { name: "Invite Teammates" });
    await invite.getByRole("button", { name: "Get started" }).click();
    await page.locator("main[aria-label='Quartz Works']").waitFor();
    await page.getByRole("button", { name: "Switch to Quartz Works" }).waitFor();
    await page.getByRole("button", { name: "Switch to Orbisk Demo" }).waitFor();
    await channelRow("general").waitFor();
    await expect.poll(openedChannelName).toBe("general");
    expect(await channelRow("random").count()).toBe(0);
  });

  it("shows each workspace's own channels and reopens the channel last open there", async () => {
    await page.getByRole("button", { name: "Switch to Orbisk Demo" }).click();
    await page.locator("main[aria-label='Orbisk Demo']").waitFor();
    await channelRow("random").click();
    await expect.poll(openedChannelName).toBe("random");
    const randomId = openChannelId();

    await page.getByRole("button", { name: "Switch to Quartz Works" }).click();
    await page.locator("main[aria-label='Quartz Works']").waitFor();
    await expect.poll(openedChannelName).toBe("general");
    expect(await channelRow("random").count()).toBe(0);

    await page.getByRole("button", { name: "Switch to Orbisk Demo" }).click();
    await page.locator("main[aria-label='Orbisk Demo']").waitFor();
    await expect.poll(openChannelId).toBe(randomId);
    await expect.poll(openedChannelName).toBe("random");
  });

  it("opens the n-th workspace of the rail with Ctrl+n", async () => {
    // From a settled window: the last test's switch has ended (its record is
    // removed last), so the key starts a switch of its own.
    await expect.poll(() => page.evaluate(() => localStorage.getItem("orgSwitching"))).toBeNull();
    await page.getByRole("button", { name: "Switch to Quartz Works" }).waitFor();
    await page.keyboard.press("Control+2");
    await page.locator("main[aria-label='Quartz Works']").waitFor();
    await page.keyboard.press("Control+1");
    await page.locator("main[aria-label='Orbisk Demo']").waitFor();
    await expect.poll(openedChannelName).toBe("random");
  });
});

describe("a user without a workspace", () => {
  it("creates one from the workspace list, invites a teammate and lands in #general", async () => {
    await service.api("/auth/signup", {
      body: { email: "solo@orbisk.dev", password: "solo-pass-1", firstName: "Solo", lastName: "Person", timezone: "UTC" },
    });
    await signInFresh("solo@orbisk.dev", "solo-pass-1");
    await page.waitForURL(/\/select-workspace$/);
    await page.getByText("No active workspaces yet").waitFor();
    await page.getByRole("button", { name: "Create new workspace" }).click();
    const dialog = page.getByRole("dialog", { name: "Create Organization" });
    await dialog.getByLabel("Organization name").fill("Solo Studio");
    await dialog.getByRole("button", { name: /^1-5/ }).click();
    await dialog.getByRole("button", { name: "Create workspace" }).click();
    const invite = page.getByRole("dialog", { name: "Invite Teammates" });
    await invite.getByLabel("Teammate email 1").fill("mate@solo.dev");
    await invite.getByRole("button", { name: "Send 1 invitation & continue" }).click();
    await invite.getByText("1 invitation sent successfully").waitFor();
    await invite.getByRole("button", { name: "Get started" }).click();
    await page.locator("main[aria-label='Solo Studio']").waitFor();
    await expect.poll(openedChannelName).toBe("general");
    const mail = (await service.outbox()).filter((m) => m.kind === "invitation" && m.to === "mate@solo.dev").at(-1);
    expect(mail?.data.organizationName).toBe("Solo Studio");
  });
});

describe("an invitation link opened while signed in", () => {
  it("asks first, then joins the workspace and shows it on the rail", async () => {
    // sam (a member of Orbisk Demo) is invited by demo into demo's second workspace.
    const demo = await service.api<{ token: string }>("/auth/login", { body: { ...DEMO, explicitWorkspaceSelection: true } });
    const { orgs } = await service.api<{ orgs: { id: string; name: string }[] }>("/user/orgs", { token: demo.token });
    const quartz = orgs.find((o) => o.name === "Quartz Works");
    expect(quartz).toBeDefined();
    await service.api("/invitations/send", { token: demo.token, body: { orgId: quartz?.id, emails: ["sam@orbisk.dev"] } });
    const mail = (await service.outbox()).filter((m) => m.kind === "invitation" && m.to === "sam@orbisk.dev").at(-1);
    const inviteToken = String(mail?.data.token ?? "");
    expect(inviteToken).not.toBe("");

    await signInFresh("sam@orbisk.dev", "orbisk-demo");
    await page.locator("main[aria-label='Orbisk Demo']").waitFor();
    await page.goto(`${service.uiUrl}/?inviteToken=${inviteToken}`);
    const prompt = page.getByRole("dialog", { name: "Join Quartz Works?" });
    await prompt.getByText(/^\S.* invited you to join Quartz Works\. Confirm to accept the invitation\.$/).waitFor();
    // Nothing is joined before the confirmation.
    const before = await service.api<{ orgs: { name: string }[] }>("/user/orgs", { token: (await page.evaluate(() => localStorage.getItem("token"))) ?? "" });
    expect(before.orgs.map((o) => o.name)).not.toContain("Quartz Works");
    await expect.poll(() => new URL(page.url()).searchParams.get("inviteToken")).toBeNull();

    await prompt.getByRole("button", { name: "Join Workspace" }).click();
    await page.locator("main[aria-label='Quartz Works']").waitFor();
    await page.getByRole("button", { name: "Switch to Orbisk Demo" }).waitFor();
    await page.getByRole("button", { name: "Switch to Quartz Works" }).waitFor();
  });

  it("names the wrong account and offers to sign out for it", async () => {
    const demo = await service.api<{ token: string }>("/auth/login", { body: { ...DEMO, explicitWorkspaceSelection: true } });
    const { orgs } = await service.api<{ orgs: { id: string; name: string }[] }>("/user/orgs", { token: demo.token });
    const quartz = orgs.find((o) => o.name === "Quartz Works");
    await service.api("/invitations/send", { token: demo.token, body: { orgId: quartz?.id, emails: ["rita@elsewhere.dev"] } });
    const mail = (await service.outbox()).filter((m) => m.kind === "invitation" && m.to === "rita@elsewhere.dev").at(-1);
    await page.goto(`${service.uiUrl}/?inviteToken=${String(mail?.data.token)}`);
    const prompt = page.getByRole("dialog", { name: "Wrong Account for Invitation" });
    await prompt.getByText("This invitation was sent to rita@elsewhere.dev. Sign out and continue with that account to accept it.").waitFor();
    await prompt.getByRole("button", { name: "Sign Out and Continue" }).click();
    await page.waitForURL(/\/signup\?.*flow=acceptInvite/);
    await page.getByRole("heading", { name: "Accept your invitation" }).waitFor();
    expect(await page.evaluate(() => localStorage.getItem("token"))).toBeNull();
  });
});

/** Opens the workspace from the rail, or from the workspace list a sign-in with several may show. */
async function openWorkspace(name: string) {
  await page.getByRole("button", { name: new RegExp(name) }).first().click();
  await page.locator(`main[aria-label='${name}']`).waitFor();
}

describe("leaving a workspace", () => {
  it("removes it from the rail and moves the window to the next workspace", async () => {
    // sam joined Quartz Works through the invitation above.
    await signInFresh("sam@orbisk.dev", "orbisk-demo");
    await openWorkspace("Quartz Works");
    await page.getByRole("button", { name: "Open profile menu" }).click();
    await page.getByRole("menuitem", { name: "Leave workspace" }).click();
    const dialog = page.getByRole("dialog", { name: "Leave this workspace?" });
    await dialog.getByText("You will lose access to this workspace immediately.", { exact: false }).waitFor();
    await dialog.getByRole("button", { name: "Leave workspace" }).click();
    await page.locator("main[aria-label='Orbisk Demo']").waitFor();
    await page.getByRole("button", { name: "Switch to Orbisk Demo" }).waitFor();
    await expect.poll(() => page.getByRole("button", { name: "Switch to Quartz Works" }).count()).toBe(0);
    const token = (await page.evaluate(() => localStorage.getItem("token"))) ?? "";
    const { orgs } = await service.api<{ orgs: { name: string }[] }>("/user/orgs", { token });
    expect(orgs.map((o) => o.name)).toEqual(["Orbisk Demo"]);
  });

  it("keeps the last owner in, with the service's reason", async () => {
    await signInFresh(DEMO.email, DEMO.password);
    await openWorkspace("Quartz Works");
    await page.getByRole("button", { name: "Open profile menu" }).click();
    await page.getByRole("menuitem", { name: "Leave workspace" }).click();
    await page.getByRole("dialog", { name: "Leave this workspace?" }).getByRole("button", { name: "Leave workspace" }).click();
    await page.locator("[data-workspace-notice]").getByText(/transfer ownership/i).waitFor();
    await page.locator("main[aria-label='Quartz Works']").waitFor();
    expect(await page.getByRole("button", { name: "Switch to Quartz Works" }).count()).toBe(1);
  });
});
