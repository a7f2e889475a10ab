/**
 * Sign-in, password recovery, reloads and sign-out in Chromium against the
 * real service with the demo seed. Every test starts from a fresh page and
 * sets up the session it needs, so each passes alone and in any order.
 */
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { launchChromium, type LaunchedBrowser } from "./support/browser";
import { startE2eService, type E2eService } from "./support/service";

const DEMO = { email: "demo@orbisk.dev", password: "orbisk-demo" };
const SAM = { email: "sam@orbisk.dev", password: "orbisk-demo" };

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

async function freshPage() {
  await page?.close();
  pageErrors = [];
  page = await browser.context.newPage();
  page.on("pageerror", (error) => pageErrors.push(error.message));
  await page.setViewportSize({ width: 1280, height: 800 });
  // The context's storage outlives pages: clear it, then load sign-in again without a session.
  await page.goto(`${service.uiUrl}/login`);
  await page.evaluate(() => {
    localStorage.clear();
    sessionStorage.clear();
  });
  await page.goto(`${service.uiUrl}/login`);
  await page.getByLabel("Email address").waitFor();
}

afterEach(() => {
  expect(pageErrors).toEqual([]);
});

async function signIn(email: string, password: string) {
  await page.getByLabel("Email address").fill(email);
  await page.getByLabel("Password", { exact: true }).fill(password);
  await page.getByRole("button", { name: "Sign in", exact: true }).click();
}

/** A fresh page signed in as the demo user, showing the workspace shell. */
async function signedInPage() {
  await freshPage();
  await signIn(DEMO.email, DEMO.password);
  await page.getByTestId("workspace-shell").waitFor();
}

const session = () =>
  page.evaluate(() => ({
    token: localStorage.getItem("token"),
    userId: localStorage.getItem("userId"),
    orgId: localStorage.getItem("orgId"),
  }));

/** An unsigned token of the service's shape, for a stored session the guards must reject. */
function tokenWithClaims(claims: Record<string, unknown>): string {
  const part = (value: unknown) => Buffer.from(JSON.stringify(value)).toString("base64url");
  return `${part({ alg: "HS256", typ: "JWT" })}.${part(claims)}.signature`;
}

describe("sign-in", () => {
  it("lands the demo user in the workspace shell with the session stored", async () => {
    await freshPage();
    await page.goto(`${service.uiUrl}/`);
    await page.waitForURL(/\/login$/);
    await signIn(DEMO.email, DEMO.password);
    await page.getByTestId("workspace-shell").waitFor();
    expect(new URL(page.url()).pathname).toBe("/");
    const stored = await session();
    expect(stored.token).toMatch(/^[\w-]+\.[\w-]+\.[\w-]+$/);
    expect(stored.userId).not.toBeNull();
    expect(stored.orgId).not.toBeNull();
    await page.getByRole("button", { name: "Switch to Orbisk Demo" }).waitFor();
    // The workspace opens on its "general" channel.
    await expect.poll(() => new URL(page.url()).searchParams.get("channelId")).toMatch(/\S/);
  });

  it("keeps the channel in the address across a reload", async () => {
    await signedInPage();
    const { token, orgId } = await session();
    const { channels } = await service.api<{ channels: { id: string | number; name: string }[] }>(
      `/chat/channels?orgId=${orgId}`,
      { token: token ?? "" },
    );
    const general = channels.find((c) => c.name.toLowerCase() === "general");
    expect(general).toBeDefined();
    await page.goto(`${service.uiUrl}/?channelId=${general?.id}`);
    await page.getByTestId("workspace-shell").waitFor();
    await page.reload();
    await page.getByTestId("workspace-shell").waitFor();
    await expect.poll(() => new URL(page.url()).search).toBe(`?channelId=${general?.id}`);
  });

  it("signs out to /login, removes the stored session keys, and the service refuses the old token", async () => {
    await signedInPage();
    const { token } = await session();
    expect(token).not.toBeNull();
    await service.api("/auth/me", { token: token ?? "" });
    await page.evaluate(() => {
      sessionStorage.setItem("checkoutPlanId", "team");
      localStorage.setItem("theme", "light");
    });
    await page.getByRole("button", { name: "Open profile menu" }).click();
    await page.getByRole("menuitem", { name: "Logout" }).click();
    await page.waitForURL(/\/login$/);
    expect(await session()).toEqual({ token: null, userId: null, orgId: null });
    expect(await page.evaluate(() => [sessionStorage.getItem("checkoutPlanId"), localStorage.getItem("theme")])).toEqual([null, "light"]);
    await expect(service.api("/auth/me", { token: token ?? "" })).rejects.toThrow("/auth/me answered 401");
  });

  it("shows the password help and both recovery actions for a wrong password", async () => {
    await freshPage();
    await signIn(DEMO.email, "not-the-password");
    const alert = page.getByRole("alert").filter({ hasText: "Invalid credentials" });
    await alert.waitFor();
    await page.getByText("Check the password, then reset it if you are not sure.").waitFor();
    await alert.getByRole("button", { name: "Reset password" }).waitFor();
    await alert.getByRole("button", { name: "Re-send workspace invitations" }).waitFor();
    expect(await session()).toEqual({ token: null, userId: null, orgId: null });
  });
});

describe("password recovery", () => {
  beforeEach(async () => freshPage());

  it("resets the password with the mailed code and signs in with the new one", async () => {
    await page.getByLabel("Email address").fill(SAM.email);
    await page.getByRole("button", { name: "Forgot password?" }).click();
    await page.waitForURL(/\/forgot-password\?email=sam%40orbisk\.dev$/);
    await page.getByRole("button", { name: "Send reset code" }).click();
    await page.getByRole("heading", { name: "Check your email" }).waitFor();
    await page.getByRole("button", { name: /^Resend in \d+s$/ }).waitFor();

    const mails = await service.outbox();
    const mail = mails.filter((m) => m.kind === "reset-code" && m.to === SAM.email).at(-1);
    const code = String(mail?.data.code ?? "");
    expect(code).toMatch(/^\d{6}$/);

    // Pasting the whole code into the first cell fills all six.
    await page.getByLabel("Verification code digit 1 of 6").focus();
    await page.evaluate((text) => {
      const target = document.activeElement as HTMLElement;
      const data = new DataTransfer();
      data.setData("text/plain", text);
      target.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
    }, code);
    await expect.poll(() => page.getByLabel("Verification code digit 6 of 6").inputValue()).toBe(code[5]);
    await page.getByRole("button", { name: "Verify code" }).click();

    await page.getByRole("heading", { name: "Create new password" }).waitFor();
    await page.getByLabel("New password").fill("fresh-pass-42");
    await page.getByLabel("Confirm password").fill("fresh-pass-42");
    await page.getByRole("button", { name: "Reset password" }).click();
    await page.getByRole("heading", { name: "Password reset!" }).waitFor();
    await page.getByRole("button", { name: "Sign in" }).click();
    await page.waitForURL(/\/login\?email=sam%40orbisk\.dev$/);

    await signIn(SAM.email, SAM.password);
    await page.getByRole("alert").filter({ hasText: "Invalid credentials" }).waitFor();
    await page.getByLabel("Password", { exact: true }).fill("fresh-pass-42");
    await page.getByRole("button", { name: "Sign in", exact: true }).click();
    await page.getByTestId("workspace-shell").waitFor();
  });
});

describe("invitation links", () => {
  beforeEach(async () => freshPage());

  // The invitee is an account of its own, so the demo user's workspaces stay as the other tests expect.
  const IVO = { email: "ivo@example.test", password: "ivo-pass-1" };

  it("sends a signed-out invitee with an account to sign-in, accepts the invitation and switches between workspaces", async () => {
    await service.api("/auth/signup", {
      body: { ...IVO, firstName: "Ivo", lastName: "Stern", orgName: "Stern Works", timezone: "UTC" },
    });
    const iris = await service.api<{ token: string; orgId: string }>("/auth/signup", {
      body: { email: "iris@example.test", password: "iris-pass-1", firstName: "Iris", lastName: "Vale", orgName: "Vale Studio", timezone: "UTC" },
    });
    await service.api("/invitations/send", { token: iris.token, body: { emails: [IVO.email], orgId: iris.orgId } });
    const mail = (await service.outbox()).filter((m) => m.kind === "invitation" && m.to === IVO.email).at(-1);
    const inviteToken = String(mail?.data.token ?? "");
    expect(inviteToken).not.toBe("");

    await page.goto(`${service.uiUrl}/?inviteToken=${encodeURIComponent(inviteToken)}`);
    await page.waitForURL((url) => url.pathname === "/login" && url.searchParams.get("email") === IVO.email);
    expect(new URL(page.url()).searchParams.get("inviteToken")).toBe(inviteToken);
    await page.getByText("You've been invited!").waitFor();
    await page.getByText("Iris Vale invited you to join Vale Studio").waitFor();
    await page.getByRole("heading", { name: "Sign in to accept" }).waitFor();
    const email = page.getByLabel("Email address");
    expect(await email.inputValue()).toBe(IVO.email);
    expect(await email.getAttribute("readonly")).not.toBeNull();

    await page.getByLabel("Password", { exact: true }).fill(IVO.password);
    await page.getByRole("button", { name: "Sign in", exact: true }).click();
    await page.getByRole("button", { name: "Switch to Vale Studio" }).waitFor();
    expect((await session()).orgId).toBe(iris.orgId);

    const ownTile = page.getByRole("button", { name: "Switch to Stern Works" });
    await ownTile.click();
    await expect.poll(async () => (await session()).orgId).not.toBe(iris.orgId);
    await expect.poll(() => ownTile.getAttribute("aria-current")).toBe("true");
    expect(await page.evaluate(() => localStorage.getItem("orgSwitching"))).toBeNull();
  });
});

describe("stored sessions", () => {
  beforeEach(async () => freshPage());

  it("keeps /select-workspace across a reload for a session without a workspace", async () => {
    const grant = await service.api<{ token: string; userId: string }>("/auth/signup", {
      body: { email: "nora@example.test", password: "nora-pass-1", firstName: "Nora", lastName: "Quinn", timezone: "UTC" },
    });
    await page.evaluate(({ token, userId }) => {
      localStorage.setItem("token", token);
      localStorage.setItem("userId", userId);
    }, grant);
    await page.goto(`${service.uiUrl}/select-workspace`);
    await page.getByRole("heading", { name: "Select a workspace" }).waitFor();
    await page.getByText("No active workspaces yet").waitFor();
    await page.reload();
    await page.getByRole("heading", { name: "Select a workspace" }).waitFor();
    expect(new URL(page.url()).pathname).toBe("/select-workspace");
  });

  it("sends an expired stored token to /login and removes it", async () => {
    const expired = tokenWithClaims({ sub: "someone", orgId: "org", exp: Math.floor(Date.now() / 1000) - 60 });
    await page.evaluate((token) => {
      localStorage.setItem("token", token);
      localStorage.setItem("userId", "someone");
      localStorage.setItem("orgId", "org");
    }, expired);
    await page.goto(`${service.uiUrl}/?channelId=abc`);
    await page.waitForURL(/\/login$/);
    await page.getByRole("heading", { name: "Welcome back" }).waitFor();
    expect(await session()).toEqual({ token: null, userId: null, orgId: null });
  });
});
