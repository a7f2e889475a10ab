/**
 * Workspace switch time: from the click on a rail tile to the target
 * workspace's channel rows mounted in the sidebar. The demo user switches
 * between "Orbisk Demo" and a second workspace of the same size (four
 * channels), in Chromium with the e2e web build against the real service on
 * loopback. Prints the median and spread of 20 switches. Run by hand:
 *   flock /tmp/orbisk-e2e.lock node_modules/.bin/vitest run --config bench/workspace-switch.config.ts
 */
import { afterAll, beforeAll, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { launchChromium, type LaunchedBrowser } from "../tests/e2e/support/browser";
import { startE2eService, type E2eService } from "../tests/e2e/support/service";

interface Grant {
  token: string;
  userId: string;
  orgId: string;
}

const SWITCHES = 20;
let service: E2eService;
let browser: LaunchedBrowser;

beforeAll(async () => {
  service = await startE2eService();
  browser = await launchChromium();
});
afterAll(async () => {
  await browser?.close();
  await service?.stop();
});

it("prints the click-to-channel-rows time of a workspace switch", async () => {
  const demo = await service.api<Grant>("/auth/login", { body: { email: "demo@orbisk.dev", password: "orbisk-demo" } });
  const created = await service.api<{ orgId: string; token: string }>("/organizations", {
    token: demo.token,
    body: { orgName: "Bench Works", teamSize: "6-20", timezone: "UTC" },
  });
  for (const name of ["random", "engineering", "design"]) {
    await service.api("/chat/channels", { token: created.token, body: { name, orgId: created.orgId } });
  }
  const channelIds = async (grant: { token: string; orgId: string }) =>
    (await service.api<{ channels: { id: string | number }[] }>(`/chat/channels?orgId=${grant.orgId}`, { token: grant.token })).channels.map((c) => String(c.id));
  const targets: Record<string, string[]> = {
    "Orbisk Demo": await channelIds(demo),
    "Bench Works": await channelIds(created),
  };

  const page: Page = await browser.context.newPage();
  await page.setViewportSize({ width: 1280, height: 800 });
  await page.goto(`${service.uiUrl}/login`);
  await page.evaluate((g) => {
    localStorage.setItem("token", g.token);
    localStorage.setItem("userId", g.userId);
    localStorage.setItem("orgId", g.orgId);
  }, demo);
  await page.goto(`${service.uiUrl}/`);
  await page.locator("[data-testid=sidebar] button[data-channel-id]").first().waitFor();
  await page.locator('nav[aria-label="Workspaces"] button[aria-label="Switch to Bench Works"]').waitFor();

  const samples: number[] = [];
  for (let i = 0; i < SWITCHES; i += 1) {
    const target = i % 2 === 0 ? "Bench Works" : "Orbisk Demo";
    const ids = targets[target] ?? [];
    const elapsed = await page.evaluate(
      ([name, wanted]) =>
        new Promise<number>((done) => {
          const selector = wanted.map((id) => `[data-testid="sidebar"] button[data-channel-id="${id}"]`).join(",");
          const tile = document.querySelector<HTMLButtonElement>(`nav[aria-label="Workspaces"] button[aria-label="Switch to ${name}"]`);
          if (!tile) throw new Error(`no rail tile for ${name}`);
          const start = performance.now();
          const check = () => {
            if (document.querySelector(selector)) {
              observer.disconnect();
              done(performance.now() - start);
            }
          };
          const observer = new MutationObserver(check);
          observer.observe(document.body, { childList: true, subtree: true, attributes: true });
          tile.click();
        }),
      [target, ids] as const,
    );
    samples.push(elapsed);
    await page.locator(`main[aria-label='${target}']`).waitFor();
  }
  samples.sort((a, b) => a - b);
  const at = (q: number) => samples[Math.min(samples.length - 1, Math.floor(q * samples.length))] ?? NaN;
  console.log(
    `[workspace switch] click to channel rows, ${SWITCHES} switches: median ${at(0.5).toFixed(1)} ms, ` +
      `p10 ${at(0.1).toFixed(1)} ms, p90 ${at(0.9).toFixed(1)} ms, max ${at(1).toFixed(1)} ms`,
  );
  expect(samples).toHaveLength(SWITCHES);
});
