/**
 * The plan gate in Chromium against the real service with required billing:
 * a new workspace is held at plan selection; a paid plan goes through the
 * service's hosted payment page and payment verification into the workspace;
 * cancelling the payment comes back with the cancellation and leads to the
 * plans again; the free plan enters at once.
 */
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { launchChromium, type LaunchedBrowser } from "./support/browser";
import { startE2eService, type E2eService } from "./support/service";

let service: E2eService;
let browser: LaunchedBrowser;
let page: Page;
let pageErrors: string[];
let accounts = 0;

beforeAll(async () => {
  service = await startE2eService({ billing: "required" });
  browser = await launchChromium();
});
afterAll(async () => {
  await browser?.close();
  await service?.stop();
});
afterEach(async () => {
  expect(pageErrors).toEqual([]);
  await page?.close();
});

interface Grant {
  token: string;
  userId: string;
  orgId: string;
}

/** Signs up a new owner of a new workspace and opens the app with that session. */
async function openNewWorkspace(): Promise<void> {
  accounts += 1;
  const grant = await service.api<Grant>("/auth/signup", {
    body: {
      email: `owner${accounts}@billing.test`,
      password: "orbisk-test-pw",
      firstName: "Olive",
      lastName: "Owner",
      timezone: "UTC",
      orgName: `Billing Co ${accounts}`,
    },
  });
  pageErrors = [];
  page = await browser.context.newPage();
  page.on("pageerror", (error) => pageErrors.push(error.message));
  await page.setViewportSize({ width: 1280, height: 900 });
  await page.goto(`${service.uiUrl}/login`);
  await page.evaluate((g) => {
    localStorage.clear();
    localStorage.setItem("token", g.token);
    localStorage.setItem("userId", g.userId);
    localStorage.setItem("orgId", g.orgId);
  }, grant);
  await page.goto(`${service.uiUrl}/`);
  await page.getByRole("heading", { name: "Choose your plan" }).waitFor();
  expect(new URL(page.url()).pathname).toBe("/select-plan");
}

const planCard = (id: string) => page.getByTestId(`plan-card-${id}`);

async function expectInWorkspace() {
  await page.getByTestId("sidebar").waitFor();
  expect(new URL(page.url()).pathname).toBe("/");
}

describe("plan gate", () => {
  it("holds a new workspace at the plans, pays on the checkout page and enters after verification", async () => {
    await openNewWorkspace();
    const team = planCard("team");
    await expect.poll(() => team.getByTestId("plan-price").innerText()).toMatch(/\$12\s*\/month\s*\$15\s*\/month/);
    expect(await team.getByText("20% OFF").count()).toBe(1);
    expect(await team.getByText("Most Popular").count()).toBe(1);

    await team.getByRole("button", { name: "Get Started" }).click();
    await page.waitForURL(`${service.apiUrl}/checkout/**`);
    await page.getByRole("heading", { name: "Team plan" }).waitFor();
    expect(await page.locator("body").innerText()).toContain("$12");

    await page.getByRole("button", { name: "Pay" }).click();
    await page.waitForURL(`${service.uiUrl}/payment-verification?session_id=*`);
    await page.getByRole("heading", { name: "Payment Successful!" }).waitFor();
    await page.getByRole("button", { name: "Continue to App" }).click();
    await expectInWorkspace();
    expect(new URL(page.url()).search).not.toContain("session_id");

    // A reload stays in the workspace: the service now counts the plan as active.
    await page.reload();
    await expectInWorkspace();
  });

  it("comes back from a cancelled payment with the cancellation and leads to the plans again", async () => {
    await openNewWorkspace();
    await planCard("business").getByRole("button", { name: "Get Started" }).click();
    await page.waitForURL(`${service.apiUrl}/checkout/**`);
    await page.getByRole("button", { name: "Cancel" }).click();
    await page.waitForURL(`${service.uiUrl}/payment-verification?session_id=*`);
    await page.getByRole("heading", { name: "Payment Failed" }).waitFor();
    await page.getByText("Payment was cancelled.").waitFor();
    expect(await page.getByText("Card was declined by the bank").count()).toBe(1);

    await page.getByRole("button", { name: "Choose Different Plan" }).click();
    await page.getByRole("heading", { name: "Choose your plan" }).waitFor();
    expect(new URL(page.url()).pathname).toBe("/select-plan");
    // The workspace is still held: "/" leads back to the plans.
    await page.goto(`${service.uiUrl}/`);
    await page.waitForURL(`${service.uiUrl}/select-plan`);
  });

  it("enters at once with the free plan", async () => {
    await openNewWorkspace();
    await planCard("free").getByRole("button", { name: "Get Started Free" }).click();
    await expectInWorkspace();
  });
});
