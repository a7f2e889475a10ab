/**
 * Workspace members in Chromium against the real service, with two people in
 * two browsers: the owner invites from the members tab (the mail is read from
 * the outbox), the invitee joins and appears in the owner's list live, is
 * promoted (their own settings turn editable live) and then removed, and the
 * removed person's window leaves the workspace at once. A password change
 * signs the member's other window out with the session-expired text and keeps
 * the window that made it.
 */
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { launchChromium, type LaunchedBrowser } from "./support/browser";
import { signInPage } from "./support/chat-session";
import { startE2eService, type E2eService } from "./support/service";

const DEMO = { email: "demo@orbisk.dev", password: "orbisk-demo" };
const SAM = { email: "sam@orbisk.dev", password: "orbisk-demo" };
const INVITEE = { email: "newcomer@example.test", password: "newcomer-pw" };

let service: E2eService;
const browsers: LaunchedBrowser[] = [];
const pageErrors: string[] = [];

async function browserPage(user: { email: string; password: string }): Promise<Page> {
  const browser = await launchChromium();
  browsers.push(browser);
  const page = await signInPage(browser.context, service, user);
  page.on("pageerror", (error) => pageErrors.push(`${user.email}: ${error.message}`));
  return page;
}

async function openSettings(page: Page, item: "Invite members" | "Organization settings") {
  await page.getByTestId("sidebar").getByRole("button", { name: "Orbisk Demo", exact: true }).click();
  await page.getByRole("menuitem", { name: item }).click();
  return page.getByRole("dialog", { name: "Organization Settings" });
}

beforeAll(async () => {
  service = await startE2eService();
});
afterAll(async () => {
  for (const browser of browsers) await browser.close();
  await service?.stop();
});
afterEach(() => {
  expect(pageErrors).toEqual([]);
});

describe("members", () => {
  it("invites, promotes and removes a member, whose window leaves the workspace live", async () => {
    const owner = await browserPage(DEMO);
    const settings = await openSettings(owner, "Invite members");
    await settings.getByRole("tab", { name: "Members", selected: true }).waitFor();
    await settings.getByLabel("Email 1").fill(INVITEE.email.toUpperCase());
    await settings.getByRole("button", { name: "Send Invitation" }).click();
    const results = settings.getByRole("list", { name: "Invitation results" });
    await results.getByText("Sent", { exact: true }).waitFor();
    const pending = settings.getByRole("region", { name: "Pending Invitations" });
    await pending.getByText(INVITEE.email).waitFor();
    await pending.getByText("Expires in 7 days").waitFor();

    const mail = (await service.outbox()).find((m) => m.kind === "invitation" && m.to === INVITEE.email);
    expect(mail, "the invitation mail").toBeDefined();
    await service.api("/auth/signup", {
      method: "POST",
      body: { email: INVITEE.email, password: INVITEE.password, firstName: "Nia", lastName: "Newcomer", invitationToken: mail?.data.token },
    });

    // The owner's open list shows the newcomer without a reload; the invitation is no longer pending.
    const members = settings.getByRole("region", { name: "Workspace Members" });
    const row = members.locator(`[data-member-email="${INVITEE.email}"]`);
    await row.getByText("Nia Newcomer").waitFor();
    await expect.poll(() => pending.getByText(INVITEE.email).count()).toBe(0);

    const invitee = await browserPage(INVITEE);
    const own = await openSettings(invitee, "Organization settings");
    await own.getByText("Ask a workspace owner or admin to change this name.").waitFor();
    expect(await own.getByLabel("Workspace name").getAttribute("readonly")).not.toBeNull();
    expect(await own.getByRole("button", { name: "Save workspace name" }).count()).toBe(0);

    await row.getByRole("button", { name: "Make admin" }).click();
    await settings.getByText("Nia Newcomer is now admin.").waitFor();
    await row.getByText("admin", { exact: true }).waitFor();
    // The promotion reaches the invitee's open dialog live.
    await own.getByText("This name appears in the workspace switcher and sidebar.").waitFor();
    expect(await own.getByLabel("Workspace name").getAttribute("readonly")).toBeNull();
    await own.getByRole("button", { name: "Save workspace name" }).waitFor();

    await row.getByRole("button", { name: "Remove" }).click();
    const confirm = owner.getByRole("dialog", { name: "Remove Nia Newcomer?" });
    await confirm.getByText("Nia Newcomer will immediately lose access to this workspace.").waitFor();
    await confirm.getByRole("button", { name: "Remove member" }).click();
    await settings.getByText("Nia Newcomer was removed from the workspace.").waitFor();
    await expect.poll(() => row.count()).toBe(0);

    // The removed member's window leaves the workspace by itself.
    await invitee.waitForURL((url) => url.pathname !== "/", { timeout: 15_000 });
    await invitee.locator("main[aria-label='Orbisk Demo']").waitFor({ state: "detached" });
    const status = await fetch(`${service.apiUrl}/chat/channels`, {
      headers: { Authorization: `Bearer ${await invitee.evaluate(() => localStorage.getItem("token"))}` },
    }).then((r) => r.status);
    expect(status, "the new session names no workspace").not.toBe(200);
  });

  it("the only owner cannot leave, and has every action on a member", async () => {
    const owner = await browserPage(DEMO);
    const settings = await openSettings(owner, "Invite members");
    const leave = settings.getByRole("region", { name: "Leave Workspace" });
    await leave.getByText("You are the last owner of this workspace. Transfer ownership before you can leave.").waitFor();
    expect(await leave.getByRole("button", { name: "Leave workspace" }).isDisabled()).toBe(true);
    const sam = settings.getByRole("region", { name: "Workspace Members" }).locator(`[data-member-email="${SAM.email}"]`);
    await sam.getByRole("button", { name: "Make admin" }).waitFor();
    expect(await sam.getByRole("button", { name: "Transfer ownership" }).count()).toBe(1);
  });

  it("a password change ends the member's other window with the session-expired text and keeps this one", async () => {
    const here = await browserPage(SAM);
    const there = await browserPage(SAM);

    await here.getByRole("button", { name: "Open profile menu", exact: true }).click();
    await here.getByRole("menuitem", { name: "Profile" }).click();
    const profile = here.getByRole("dialog", { name: /Profile/ });
    await profile.getByRole("button", { name: "Change Password" }).click();
    const dialog = here.getByRole("dialog", { name: "Change Password" });
    const submit = dialog.getByRole("button", { name: "Change Password", exact: true });
    await dialog.getByLabel("Current Password", { exact: true }).fill("not-my-password");
    await dialog.getByLabel("New Password", { exact: true }).fill("sam-new-pw");
    expect(await submit.isDisabled()).toBe(true);
    await dialog.getByLabel("Confirm New Password", { exact: true }).fill("sam-new-pw");
    await dialog.getByText("Match", { exact: true }).waitFor();
    await submit.click();
    await dialog.getByText("Current password is incorrect").waitFor();
    expect(await dialog.getByLabel("New Password", { exact: true }).inputValue()).toBe("sam-new-pw");

    await dialog.getByLabel("Current Password", { exact: true }).fill(SAM.password);
    await submit.click();
    const done = here.getByRole("dialog", { name: "Password Changed" });
    await done.getByText("Your password has been successfully updated. A confirmation email has been sent.").waitFor();

    const ended = there.getByRole("dialog", { name: "Session expired" });
    await ended.getByText("Your session expired. Please sign in again.").waitFor();
    await ended.getByRole("button", { name: "Sign in again" }).click();
    await there.waitForURL((url) => url.pathname === "/login");

    // The window that made the change stays signed in.
    await done.getByRole("button", { name: "Done" }).click();
    const token = await here.evaluate(() => localStorage.getItem("token"));
    const me = await fetch(`${service.apiUrl}/auth/me`, { headers: { Authorization: `Bearer ${token}` } });
    expect(me.status).toBe(200);
    expect(await here.getByRole("dialog", { name: "Session expired" }).count()).toBe(0);
  });
});
