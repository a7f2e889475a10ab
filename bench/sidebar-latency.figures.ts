/**
 * Time from a message posted by another member to the first member's sidebar
 * badge showing it: Sam posts over HTTP on loopback, the demo user's window
 * (Chromium, the e2e web build, the real service) records when the badge of
 * that channel changes. Prints the median and spread of 30 posts.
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

const POSTS = 30;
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

const signIn = (email: string) => service.api<Grant>("/auth/login", { method: "POST", body: { email, password: "orbisk-demo" } });

it("prints the message-to-badge latency", async () => {
  const demo = await signIn("demo@orbisk.dev");
  const sam = await signIn("sam@orbisk.dev");
  const { channels } = await service.api<{ channels: { id: string | number; name: string }[] }>(`/chat/channels?orgId=${demo.orgId}`, { token: demo.token });
  const general = String(channels.find((c) => c.name === "general")?.id);
  const random = String(channels.find((c) => c.name === "random")?.id);

  const page: Page = await browser.context.newPage();
  await page.goto(`${service.uiUrl}/login`);
  await page.evaluate((g) => {
    localStorage.setItem("token", g.token);
    localStorage.setItem("userId", g.userId);
    localStorage.setItem("orgId", g.orgId);
  }, demo);
  await page.goto(`${service.uiUrl}/?channelId=${general}`);
  const row = `[data-testid="sidebar"] button[data-channel-id="${random}"]`;
  await page.locator(row).waitFor();

  const samples: number[] = [];
  for (let i = 0; i < POSTS; i += 1) {
    const before = await page.evaluate((selector) => document.querySelector(`${selector} [data-testid="unread-badge"]`)?.textContent ?? "0", row);
    // The page stamps the moment the badge text differs from `before`; the observer is in place before the post.
    await page.evaluate(
      ([selector, previous]) => {
        const slot = window as unknown as { badgeSeen?: Promise<number> };
        slot.badgeSeen = new Promise<number>((done) => {
          const observer = new MutationObserver(() => {
            const text = document.querySelector(`${selector} [data-testid="unread-badge"]`)?.textContent ?? "0";
            if (text === previous) return;
            observer.disconnect();
            done(performance.timeOrigin + performance.now());
          });
          observer.observe(document.body, { subtree: true, childList: true, characterData: true });
        });
      },
      [row, before] as const,
    );
    const posted = Date.now();
    await service.api(`/chat/channels/${random}/messages`, { method: "POST", token: sam.token, body: { text: `<p>ping ${i}</p>` } });
    const seen = await page.evaluate(() => (window as unknown as { badgeSeen: Promise<number> }).badgeSeen);
    samples.push(seen - posted);
  }
  samples.sort((a, b) => a - b);
  const at = (q: number) => (samples[Math.min(samples.length - 1, Math.floor(q * samples.length))] as number).toFixed(1);
  console.log(`[bench] message posted by another member → badge updated (loopback, Chromium, ${POSTS} posts): median ${at(0.5)} ms, p90 ${at(0.9)} ms, min ${at(0)} ms, max ${at(1)} ms`);
  expect(samples).toHaveLength(POSTS);
});
