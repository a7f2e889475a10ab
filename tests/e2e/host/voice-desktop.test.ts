/**
 * Voice messages from the real desktop window under Xvfb, recorded by the
 * host's PulseAudio recorder from a private sound server whose default
 * source is a sine wave: two seconds recorded and sent arrive at the second
 * member (Chromium) as a WAV attachment whose MP3 copy plays there and in the
 * window itself; deleting a recording sends nothing.
 */
import { afterAll, beforeAll, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { launchChromium, type LaunchedBrowser } from "../support/browser";
import { apiSignIn, createChannel, DEMO, openChannel as openInBrowser, SAM, signInPage, type ApiSession } from "../support/chat-session";
import { startE2eService, type E2eService } from "../support/service";
import { buildE2eHost, openChannel, signIn } from "./support/desktop-suite";
import { startHost, waitFor, type HostSession } from "./support/host-driver";

interface ServiceAttachment {
  id: string;
  url: string;
  name: string;
  contentType: string;
  transcodedUrl: string | null;
  transcodeStatus: string | null;
}

let service: E2eService;
let host: HostSession;
let samBrowser: LaunchedBrowser;
let sam: Page;
let demoApi: ApiSession;
let channel: string;

beforeAll(async () => {
  const binary = buildE2eHost();
  service = await startE2eService();
  demoApi = await apiSignIn(service, DEMO);
  channel = await createChannel(service, demoApi, `voice-desktop-${Date.now()}`);
  samBrowser = await launchChromium();
  sam = await signInPage(samBrowser.context, service, SAM);
  await openInBrowser(sam, service, channel);
  host = await startHost({ binary, withPulseAudio: true });
  await signIn(host, DEMO);
  await openChannel(host, channel);
}, 900_000);

afterAll(async () => {
  await host?.close();
  await samBrowser?.close();
  await service?.stop();
});

async function attachments(): Promise<ServiceAttachment[]> {
  const page = await service.api<{ messages: { attachments: ServiceAttachment[] }[] }>(`/chat/channels/${channel}/bootstrap`, { token: demoApi.token });
  return page.messages.flatMap((m) => m.attachments);
}

const timer = () => host.execute<string | null>(`return document.querySelector("[data-voice-timer]")?.textContent ?? null`);
const chipNames = () =>
  host.execute<string[]>(`return [...document.querySelectorAll("[data-channel-composer] [data-pending-file]")].map((chip) => chip.textContent)`);
const dialogOpen = () => host.execute<boolean>(`return !!document.querySelector("[data-voice-recorder]")`);
const dialogButton = (label: string) => `//*[@data-voice-recorder]//button[@aria-label="${label}" or normalize-space()="${label}"]`;

async function recordFor(label: string): Promise<void> {
  await host.click('[data-channel-composer] button[aria-label="Record voice message"]');
  await waitFor(`the timer at ${label}`, async () => ((await timer()) === label ? true : undefined), 15_000);
}

it("deleting a recording sends nothing", async () => {
  await recordFor("0:01");
  await host.clickXPath(dialogButton("Delete"));
  await waitFor("the dialog to close", async () => ((await dialogOpen()) ? undefined : true));
  expect(await chipNames()).toEqual([]);
  expect(await attachments()).toEqual([]);
}, 60_000);

it("two seconds recorded in the window reach the second member as audio that plays", async () => {
  await recordFor("0:02");
  await host.clickXPath(dialogButton("Send"));
  const names = await waitFor("the recording among the pending files", async () => {
    const shown = await chipNames();
    return shown.length === 1 ? shown : undefined;
  });
  expect(names[0]).toMatch(/voice-message-\d+\.wav/);
  await host.click('[data-channel-composer] button[type="submit"]');

  const sent = await waitFor("the attachment on the service", async () => (await attachments())[0]);
  expect(sent.contentType).toBe("audio/wav");
  const ready = await waitFor("the MP3 copy", async () => {
    const [current] = await attachments();
    return current?.transcodeStatus === "ready" ? current : undefined;
  }, 30_000);
  expect(ready.transcodedUrl).toMatch(/\/cdn\//);
  const wavBytes = await (await fetch(sent.url)).arrayBuffer();
  expect(Buffer.from(wavBytes.slice(0, 4)).toString()).toBe("RIFF");
  expect(wavBytes.byteLength).toBeGreaterThan(44 + 48_000); // more than a second of samples

  // The second member, in Chromium.
  const player = sam.locator('[role="log"] [data-attachment="audio"]');
  await expect.poll(() => player.getAttribute("data-audio-src"), { timeout: 20_000 }).toBe(ready.transcodedUrl);
  await expect.poll(() => player.getByRole("button", { name: "Play" }).isEnabled(), { timeout: 10_000 }).toBe(true);
  await player.getByRole("button", { name: "Play" }).click();
  await expect
    .poll(() => player.locator("audio").evaluate((audio: HTMLAudioElement) => (audio.error ? -1 : audio.currentTime)), { timeout: 10_000 })
    .toBeGreaterThan(0.3);

  // The window itself (WebKitGTK) plays the same copy.
  await waitFor("the window's player on the MP3 copy", async () =>
    (await host.execute<string | null>(`return document.querySelector('[role="log"] [data-attachment="audio"]')?.getAttribute("data-audio-src") ?? null`)) ===
    ready.transcodedUrl
      ? true
      : undefined,
  );
  await waitFor("the window's Play button", async () =>
    (await host.execute<boolean>(`const b = document.querySelector('[role="log"] [data-attachment="audio"] button[aria-label="Play"]'); return !!b && !b.disabled`)) || undefined,
  );
  await host.click('[role="log"] [data-attachment="audio"] button[aria-label="Play"]');
  const played = await waitFor("playback in the window", async () => {
    const at = await host.execute<number>(`const a = document.querySelector('[role="log"] [data-attachment="audio"] audio'); return a.error ? -1 : a.currentTime`);
    return at === -1 || at > 0.3 ? at : undefined;
  });
  expect(played).toBeGreaterThan(0.3);
}, 120_000);
