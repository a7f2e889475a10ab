/**
 * Sign-up in Chromium against the real service: a new user alone (through
 * onboarding into a new workspace, inviting a teammate), the teammate from the
 * mailed link into the inviting workspace, a taken workspace name, an expired
 * invitation, and an access request that reaches the workspace's admins.
 */
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { launchChromium, type LaunchedBrowser } from "./support/browser";
import { startE2eService, type E2eService } from "./support/service";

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

async function freshPage(path = "/signup") {
  await page?.close();
  pageErrors = [];
  page = await browser.context.newPage();
  page.on("pageerror", (error) => pageErrors.push(error.message));
  await page.setViewportSize({ width: 1280, height: 800 });
  await page.goto(`${service.uiUrl}/login`);
  await page.evaluate(() => localStorage.clear());
  await page.goto(`${service.uiUrl}${path}`);
}

afterEach(() => {
  expect(pageErrors).toEqual([]);
});

const continueButton = () => page.getByRole("button", { name: "Continue", exact: true });

async function fillProfile(first: string, last: string, password: string) {
  await page.getByRole("heading", { name: "Set up your profile" }).waitFor();
  await page.getByLabel("First name").fill(first);
  await page.getByLabel("Last name").fill(last);
  await page.getByLabel("Password", { exact: true }).fill(password);
  await page.getByRole("textbox", { name: "Confirm password" }).fill(password);
  await continueButton().click();
}

async function mailTo(address: string, kind: string) {
  let found: Awaited<ReturnType<E2eService["outbox"]>>[number] | undefined;
  await expect
    .poll(async () => {
      found = (await service.outbox()).filter((m) => m.kind === kind && m.to === address).at(-1);
      return found !== undefined;
    })
    .toBe(true);
  return found as NonNullable<typeof found>;
}

describe("sign-up alone", () => {
  beforeAll(async () => freshPage());

  it("creates the account and a workspace, invites a teammate and lands in the new workspace", async () => {
    await page.getByRole("heading", { name: "Create your account" }).waitFor();
    // A malformed address is refused before any request.
    await page.getByLabel("Email address").fill("nina@northwind");
    await continueButton().click();
    await page.getByText("Please enter a valid email address").waitFor();

    await page.getByLabel("Email address").fill("  Nina@Northwind.dev ");
    await continueButton().click();
    await fillProfile("Nina", "North", "Northwind-42");

    await page.getByRole("heading", { name: "Create or join a workspace" }).waitFor();
    await page.getByRole("button", { name: /Create a new workspace/ }).click();
    await page.getByLabel("Organization name").fill("Northwind Labs");
    await page.getByTestId("workspace-url").getByText("Workspace URL is available").waitFor();
    await page.getByRole("button", { name: /^1-5/ }).click();
    await page.getByRole("button", { name: "Create workspace" }).click();

    await page.getByRole("heading", { name: "Tell us about yourself" }).waitFor();
    await page.getByRole("button", { name: "Engineering" }).click();
    await page.getByText("1 of 3 answered").waitFor();
    await continueButton().click();

    await page.getByRole("heading", { name: "Invite your team" }).waitFor();
    await page.getByLabel("Teammate email 1").fill("not-an-address");
    await page.getByText("Invalid email format").waitFor();
    await page.getByRole("button", { name: "Add another teammate" }).click();
    await page.getByLabel("Teammate email 2").fill("Omar@Northwind.dev");
    await page.getByRole("button", { name: "Send 1 invitation & continue" }).click();
    await page.getByRole("heading", { name: "Invitations sent!" }).waitFor();
    await page.getByText("1 invitation sent successfully").waitFor();
    await page.getByRole("button", { name: "Get started" }).click();

    await page.getByTestId("workspace-shell").waitFor();
    await page.getByRole("button", { name: "Switch to Northwind Labs" }).waitFor();
    const stored = await page.evaluate(() => ({ token: localStorage.getItem("token"), orgId: localStorage.getItem("orgId") }));
    expect(stored.token).toMatch(/^[\w-]+\.[\w-]+\.[\w-]+$/);
    expect(stored.orgId).not.toBeNull();
    // The malformed row was left out; the valid one went to the outbox.
    const mail = await mailTo("omar@northwind.dev", "invitation");
    expect(mail.data.organizationName).toBe("Northwind Labs");
    expect((await service.outbox()).some((m) => m.to === "not-an-address")).toBe(false);
  });

  it("sends the invited teammate from the mailed link through sign-up into the inviting workspace", async () => {
    const mail = await mailTo("omar@northwind.dev", "invitation");
    await freshPage(`/?inviteToken=${String(mail.data.token)}`);
    await page.waitForURL(/\/signup\?inviteToken=/);
    await page.getByRole("heading", { name: "Accept your invitation" }).waitFor();
    await page.getByText("Nina North invited you to join Northwind Labs").waitFor();
    const field = page.getByLabel("Email address");
    expect(await field.inputValue()).toBe("omar@northwind.dev");
    expect(await field.getAttribute("readonly")).not.toBeNull();
    await continueButton().click();
    await fillProfile("Omar", "Okafor", "omar-pass-1");
    await page.getByRole("heading", { name: "Tell us about yourself" }).waitFor();
    // The invitation flow skips the workspace step both ways.
    await page.getByRole("button", { name: "Back" }).click();
    await page.getByRole("heading", { name: "Set up your profile" }).waitFor();
    await continueButton().click();
    await continueButton().click();
    await page.getByRole("heading", { name: "Invite your team" }).waitFor();
    await page.getByRole("button", { name: "Get started" }).click();
    await page.getByTestId("workspace-shell").waitFor();
    await page.getByRole("button", { name: "Switch to Northwind Labs" }).waitFor();
  });

  it("shows the used invitation's text when the same link is opened again signed out", async () => {
    const mail = await mailTo("omar@northwind.dev", "invitation");
    await freshPage(`/signup?inviteToken=${String(mail.data.token)}`);
    await page.getByRole("heading", { name: "Invitation unavailable" }).waitFor();
    await page
      .getByText("This invitation was already used. Sign in if you already joined this workspace, or ask for a new invite if you still need access.")
      .waitFor();
    await page.getByRole("button", { name: "Start a new workspace signup" }).click();
    await page.getByRole("heading", { name: "Create your account" }).waitFor();
    expect(new URL(page.url()).search).toBe("");
  });
});

describe("a taken workspace name", () => {
  beforeAll(async () => freshPage());

  it("is refused by the name check before any account exists", async () => {
    await page.getByLabel("Email address").fill("pia@example.dev");
    await continueButton().click();
    await fillProfile("Pia", "Park", "pia-pass-1");
    await page.getByRole("button", { name: /Create a new workspace/ }).click();
    await page.getByLabel("Organization name").fill("  orbisk DEMO ");
    await page.getByTestId("workspace-url").getByText(/not available|already/i).waitFor();
    await page.getByRole("button", { name: /^6-20/ }).click();
    await page.getByRole("button", { name: "Create workspace" }).click();
    // The name error stops the form; no account was created.
    await page.getByLabel("Organization name").and(page.locator("[aria-invalid=true]")).waitFor();
    await expect(service.api("/auth/email-preflight", { body: { email: "pia@example.dev" } })).resolves.toMatchObject({ next: "signup" });
  });
});

describe("an access request", () => {
  beforeAll(async () => freshPage());

  it("reaches the workspace's owner and answers the same for a workspace that does not exist", async () => {
    await page.getByRole("button", { name: "Request workspace access" }).click();
    const dialog = page.getByRole("dialog", { name: "Request workspace access" });
    const send = dialog.getByRole("button", { name: "Request access" });
    expect(await send.isDisabled()).toBe(true);
    await dialog.getByLabel("Email address").fill("Lena@Outside.dev");
    await dialog.getByLabel("Workspace").fill("orbisk-demo");
    await send.click();
    const answer = "If that workspace exists, its admins will receive your request shortly.";
    await dialog.getByText(answer).waitFor();
    const mail = await mailTo("demo@orbisk.dev", "access-request");
    expect(mail.data.email).toBe("lena@outside.dev");
    expect(mail.data.organizationName).toBe("Orbisk Demo");

    const before = (await service.outbox()).length;
    await dialog.getByLabel("Workspace").fill("No Such Workspace");
    await send.click();
    await expect.poll(() => dialog.getByText(answer).count()).toBe(1);
    expect((await service.outbox()).length).toBe(before);
  });
});
