/**
 * Voice messages in Chromium against the real service, with two members: a
 * refused microphone shows its text and records nothing; a recording from
 * Chromium's fake microphone goes out as an audio attachment, the other
 * member's player starts on the original and, once the service's transcode
 * is announced, plays the MP3 copy; deleting a recording sends nothing.
 * The service runs ffmpeg through a gate the suite opens, so the update
 * surely arrives after the message.
 */
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { chromium, type BrowserContext, type Page } from "playwright-core";
import { CHROMIUM_PATH } from "./support/browser";
import { createChannel, openChannel, startTwoMembers, type ApiSession, type TwoMembers } from "./support/chat-session";
import { startE2eService, type E2eService } from "./support/service";

interface ServiceAttachment {
  id: string;
  name: string;
  url: string;
  contentType: string;
  transcodedUrl: string | null;
  transcodeStatus: string | null;
}

let service: E2eService;
let work: string;
let gate: string;
let demoContext: BrowserContext;
let members: TwoMembers;
let demo: Page;
let sam: Page;
let demoApi: ApiSession;
let channel: string;

/** Chromium with a fake microphone (a beeping tone); headless, it refuses the microphone until it is granted. */
async function launchWithFakeMicrophone(profile: string): Promise<BrowserContext> {
  return chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM_PATH,
    headless: true,
    args: ["--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-sync", "--use-fake-device-for-media-stream"],
  });
}

beforeAll(async () => {
  work = mkdtempSync(join(tmpdir(), "orbisk-voice-e2e-"));
  gate = join(work, "transcode-open");
  const ffmpeg = join(work, "ffmpeg");
  writeFileSync(ffmpeg, `#!/bin/sh\nwhile [ ! -e '${gate}' ]; do sleep 0.1; done\nexec ffmpeg "$@"\n`, { mode: 0o755 });
  service = await startE2eService({ args: ["--ffmpeg", ffmpeg] });
  demoContext = await launchWithFakeMicrophone(join(work, "demo-profile"));
  members = await startTwoMembers(service, { demoContext });
  ({ demo, sam, demoApi } = members);
  channel = await createChannel(service, demoApi, `voice-${Date.now()}`);
  await Promise.all([openChannel(demo, service, channel), openChannel(sam, service, channel)]);
}, 90_000);

afterAll(async () => {
  await demoContext?.close();
  await members?.close();
  await service?.stop();
  if (work) rmSync(work, { recursive: true, force: true });
  expect(members?.pageErrors).toEqual([]);
});

const dialog = () => demo.locator("[data-voice-recorder]");
const micButton = () => demo.locator('[data-channel-composer] button[aria-label="Record voice message"]');
const chips = () => demo.locator("[data-channel-composer] [data-pending-file]");

async function attachmentsOfChannel(): Promise<ServiceAttachment[]> {
  const page = await service.api<{ messages: { attachments: ServiceAttachment[] }[] }>(`/chat/channels/${channel}/bootstrap`, { token: demoApi.token });
  return page.messages.flatMap((m) => m.attachments);
}

describe("voice messages in the browser", () => {
  it("a refused microphone shows the text and leaves the recorder idle", async () => {
    await micButton().click();
    await expect.poll(() => dialog().locator('[role="alert"]').innerText()).toBe("Microphone access denied. Please allow microphone permissions.");
    expect(await dialog().locator("h2").innerText()).toBe("Voice Message");
    expect(await dialog().getByRole("button", { name: "Send" }).isDisabled()).toBe(true);
    await dialog().getByRole("button", { name: "Cancel" }).click();
    await dialog().waitFor({ state: "detached" });
    expect(await chips().count()).toBe(0);
    await demoContext.grantPermissions(["microphone"], { origin: service.uiUrl });
  });

  it("deleting a recording sends nothing", async () => {
    await micButton().click();
    await expect.poll(() => dialog().locator("[data-voice-timer]").innerText(), { timeout: 10_000 }).toBe("0:01");
    expect(await dialog().locator("h2").innerText()).toBe("Recording...");
    await dialog().getByRole("button", { name: "Delete" }).click();
    await dialog().waitFor({ state: "detached" });
    expect(await chips().count()).toBe(0);
    expect(await attachmentsOfChannel()).toEqual([]);
  });

  it("a recording goes out as audio; the other member plays the transcoded copy once it is announced", async () => {
    await micButton().click();
    await expect.poll(() => dialog().locator("[data-voice-timer]").innerText(), { timeout: 10_000 }).toBe("0:02");
    await dialog().getByRole("button", { name: "Send" }).click();
    await dialog().waitFor({ state: "detached" });
    await expect.poll(() => chips().count()).toBe(1);
    expect(await chips().first().innerText()).toMatch(/voice-message-\d+\.webm/);
    await demo.locator('[data-channel-composer] button[type="submit"]').click();

    const player = sam.locator('[role="log"] [data-attachment="audio"]');
    await player.waitFor({ timeout: 20_000 });
    const [sent] = await attachmentsOfChannel();
    expect(sent?.contentType).toMatch(/^audio\/(webm|ogg)/);
    expect(sent?.transcodedUrl).toBeNull();
    expect(await player.getAttribute("data-audio-src")).toBe(sent?.url);

    writeFileSync(gate, "");
    await expect.poll(async () => (await attachmentsOfChannel())[0]?.transcodeStatus, { timeout: 30_000 }).toBe("ready");
    const transcoded = (await attachmentsOfChannel())[0]?.transcodedUrl;
    expect(transcoded).toMatch(/\/cdn\//);
    await expect.poll(() => player.getAttribute("data-audio-src"), { timeout: 10_000 }).toBe(transcoded);

    const play = player.getByRole("button", { name: "Play" });
    await expect.poll(() => play.isEnabled(), { timeout: 10_000 }).toBe(true);
    await play.click();
    await expect
      .poll(() => player.locator("audio").evaluate((audio: HTMLAudioElement) => (audio.error ? -1 : audio.currentTime)), { timeout: 10_000 })
      .toBeGreaterThan(0.3);
    expect(await player.locator("audio").evaluate((audio: HTMLAudioElement) => audio.currentSrc)).toBe(transcoded);
  }, 60_000);
});
