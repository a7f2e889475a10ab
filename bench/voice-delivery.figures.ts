/**
 * Voice message delivery: a 30 s recording made in the real desktop window
 * (the host's PulseAudio recorder, a private sound server with a sine
 * source), from the click on "Send" in the recording dialog (the recording
 * stops) to the message shown with its audio player for the second member in
 * Chromium, and on to the player switching to the service's MP3 copy. The
 * send button of the composer is pressed as soon as the file is pending.
 * Run by hand:
 *   flock /tmp/orbisk-e2e.lock node_modules/.bin/vitest run --config bench/voice-delivery.config.ts
 */
import { afterAll, beforeAll, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { launchChromium, type LaunchedBrowser } from "../tests/e2e/support/browser";
import { apiSignIn, createChannel, DEMO, openChannel as openInBrowser, SAM, signInPage } from "../tests/e2e/support/chat-session";
import { startE2eService, type E2eService } from "../tests/e2e/support/service";
import { buildE2eHost, openChannel, signIn } from "../tests/e2e/host/support/desktop-suite";
import { startHost, waitFor, type HostSession } from "../tests/e2e/host/support/host-driver";

const SECONDS = Number(process.env.VOICE_SECONDS ?? 30);
let service: E2eService;
let host: HostSession;
let browser: LaunchedBrowser;
let sam: Page;

beforeAll(async () => {
  const binary = buildE2eHost();
  service = await startE2eService();
  const demoApi = await apiSignIn(service, DEMO);
  const channel = await createChannel(service, demoApi, `voice-bench-${Date.now()}`);
  browser = await launchChromium();
  sam = await signInPage(browser.context, service, SAM);
  await openInBrowser(sam, service, channel);
  host = await startHost({ binary, withPulseAudio: true });
  await signIn(host, DEMO);
  await openChannel(host, channel);
}, 900_000);

afterAll(async () => {
  await host?.close();
  await browser?.close();
  await service?.stop();
});

it(`delivers a ${SECONDS} s recording`, async () => {
  const label = `${Math.floor(SECONDS / 60)}:${String(SECONDS % 60).padStart(2, "0")}`;
  await host.click('[data-channel-composer] button[aria-label="Record voice message"]');
  await waitFor("the timer", async () =>
    (await host.execute<string | null>(`return document.querySelector("[data-voice-timer]")?.textContent ?? null`)) === label ? true : undefined,
    (SECONDS + 20) * 1000,
  );
  const stopped = performance.now();
  await host.clickXPath('//*[@data-voice-recorder]//button[normalize-space()="Send"]');
  await waitFor("the pending file", async () =>
    (await host.execute<number>(`return document.querySelectorAll("[data-channel-composer] [data-pending-file]").length`)) === 1 ? true : undefined,
  );
  const pending = performance.now();
  await host.click('[data-channel-composer] button[type="submit"]');
  const player = sam.locator('[role="log"] [data-attachment="audio"]');
  await player.waitFor({ timeout: 60_000 });
  const shown = performance.now();
  const original = await player.getAttribute("data-audio-src");
  await expect.poll(() => player.getAttribute("data-audio-src"), { timeout: 60_000, interval: 20 }).not.toBe(original);
  const transcoded = performance.now();
  console.log(
    `voice delivery, ${SECONDS} s recording: stop to pending file ${(pending - stopped).toFixed(0)} ms, ` +
      `stop to shown for the other member ${(shown - stopped).toFixed(0)} ms, stop to the MP3 copy in their player ${(transcoded - stopped).toFixed(0)} ms`,
  );
}, 300_000);
