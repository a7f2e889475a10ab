/**
 * Attachments in Chromium against the real service, with two members: a
 * message with two images, a WAV and a document goes out through the file
 * picker; the other member sees the thumbnails, the audio player and the file
 * card; the viewer opens at the clicked image and pages with the arrow keys
 * without wrapping; dropped and pasted files join the pending files.
 */
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { createChannel, openChannel, serviceMessages, startTwoMembers, type ApiSession, type TwoMembers } from "./support/chat-session";
import { startE2eService, type E2eService } from "./support/service";

let service: E2eService;
let members: TwoMembers;
let demo: Page;
let sam: Page;
let demoApi: ApiSession;
let channel: string;

/** A 1×1 PNG. */
const PNG = Buffer.from("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==", "base64");

/** Two and a half seconds of a 440 Hz tone, 8 kHz 16-bit mono PCM, as a voice recorder writes it. */
function wav(): Buffer {
  const rate = 8000;
  const samples = rate * 2.5;
  const out = Buffer.alloc(44 + samples * 2);
  out.write("RIFF", 0);
  out.writeUInt32LE(36 + samples * 2, 4);
  out.write("WAVEfmt ", 8);
  out.writeUInt32LE(16, 16);
  out.writeUInt16LE(1, 20);
  out.writeUInt16LE(1, 22);
  out.writeUInt32LE(rate, 24);
  out.writeUInt32LE(rate * 2, 28);
  out.writeUInt16LE(2, 32);
  out.writeUInt16LE(16, 34);
  out.write("data", 36);
  out.writeUInt32LE(samples * 2, 40);
  for (let i = 0; i < samples; i += 1) out.writeInt16LE(Math.round(Math.sin((2 * Math.PI * 440 * i) / rate) * 12000), 44 + i * 2);
  return out;
}

const ODD_NAME = `<b>plan</b> & "notes".txt`;

beforeAll(async () => {
  service = await startE2eService();
  members = await startTwoMembers(service);
  ({ demo, sam, demoApi } = members);
  channel = await createChannel(service, demoApi, `files-${Date.now()}`);
  await Promise.all([openChannel(demo, service, channel), openChannel(sam, service, channel)]);
}, 90_000);

afterAll(async () => {
  await members?.close();
  await service?.stop();
  expect(members?.pageErrors).toEqual([]);
});

const chips = (page: Page) => page.locator("[data-channel-composer] [data-pending-file]");
const editor = (page: Page) => page.locator('[data-channel-composer] [contenteditable="true"]');
const row = (page: Page, text: string) => page.locator('[role="log"] [data-row]').filter({ hasText: text });
const viewerPosition = () => sam.locator("[data-image-viewer] [data-viewer-position]").innerText();
const viewerTitle = () => sam.locator("[data-image-viewer] h2").innerText();

describe("a message with two images, a WAV and a document", () => {
  const text = `Photos and a voice note ${Date.now()}`;

  it("goes out through the file picker once every file is uploaded", async () => {
    await demo.locator("[data-channel-composer] input[type=file]").setInputFiles([
      { name: "first.png", mimeType: "image/png", buffer: PNG },
      { name: "second.png", mimeType: "image/png", buffer: PNG },
      { name: "voice.wav", mimeType: "audio/wav", buffer: wav() },
      { name: ODD_NAME, mimeType: "text/plain", buffer: Buffer.from("agenda") },
    ]);
    await expect.poll(() => chips(demo).count()).toBe(4);
    await editor(demo).click();
    await editor(demo).pressSequentially(text);
    await demo.keyboard.press("Enter");

    await expect.poll(() => chips(demo).count(), { timeout: 15_000 }).toBe(0);
    await expect.poll(async () => (await serviceMessages(service, demoApi, channel)).at(-1)?.text ?? "").toContain(text);
    expect(((await editor(demo).textContent()) ?? "").trim()).toBe("");
  });

  it("shows the other member both images, the audio player and the file card", async () => {
    const message = row(sam, text);
    await expect.poll(() => message.locator('[data-attachment="image"]').count(), { timeout: 15_000 }).toBe(2);
    // Both thumbnails are really served.
    await expect
      .poll(() => message.locator('[data-attachment="image"] img').evaluateAll((images) => images.map((i) => (i as HTMLImageElement).naturalWidth)))
      .toEqual([1, 1]);
    const player = message.locator('[data-attachment="audio"]');
    await expect.poll(() => player.count()).toBe(1);
    await expect.poll(() => player.locator("canvas").count()).toBe(1);
    // The duration is read from the file, so Play turns on and the label shows it.
    await expect.poll(() => player.getByRole("button", { name: "Play" }).isEnabled(), { timeout: 15_000 }).toBe(true);
    await expect.poll(() => player.locator("[data-audio-time]").innerText()).toBe("0:02");
    const card = message.locator('[data-attachment="file"]');
    expect(await card.innerText()).toContain(ODD_NAME);
    expect(await card.locator("b").count()).toBe(0);
    expect(await card.getByRole("link", { name: "Download file" }).getAttribute("download")).toBe(ODD_NAME);
  });

  it("opens the viewer at image 2 of 2; ArrowRight stays, ArrowLeft shows the first, Escape closes", async () => {
    await row(sam, text).locator('[data-attachment="image"]').nth(1).click();
    await sam.locator("[data-image-viewer]").waitFor();
    expect(await viewerPosition()).toBe("2 of 2");
    expect(await viewerTitle()).toBe("second.png");
    await sam.keyboard.press("ArrowRight");
    expect(await viewerPosition()).toBe("2 of 2");
    await sam.keyboard.press("ArrowLeft");
    await expect.poll(viewerPosition).toBe("1 of 2");
    expect(await viewerTitle()).toBe("first.png");
    await sam.keyboard.press("ArrowLeft");
    expect(await viewerPosition()).toBe("1 of 2");
    await sam.keyboard.press("Escape");
    await expect.poll(() => sam.locator("[data-image-viewer]").count()).toBe(0);
  });
});

describe("dropped and pasted files", () => {
  it("a drop of files onto the channel view shows the overlay and adds a chip", async () => {
    await demo.evaluate(() => {
      const transfer = new DataTransfer();
      transfer.items.add(new File(["dropped"], "dropped.txt", { type: "text/plain" }));
      const target = document.querySelector('[role="log"]') as HTMLElement;
      target.dispatchEvent(new DragEvent("dragenter", { bubbles: true, cancelable: true, dataTransfer: transfer }));
    });
    await demo.locator("[data-drop-overlay]").waitFor();
    await demo.evaluate(() => {
      const transfer = new DataTransfer();
      transfer.items.add(new File(["dropped"], "dropped.txt", { type: "text/plain" }));
      const target = document.querySelector('[role="log"]') as HTMLElement;
      target.dispatchEvent(new DragEvent("drop", { bubbles: true, cancelable: true, dataTransfer: transfer }));
    });
    await expect.poll(() => chips(demo).allInnerTexts()).toEqual([expect.stringContaining("dropped.txt")]);
    expect(await demo.locator("[data-drop-overlay]").count()).toBe(0);
  });

  it("a pasted image joins the pending files, and the text stays as it was", async () => {
    await editor(demo).click();
    await editor(demo).pressSequentially("caption");
    const handled = await demo.evaluate(async (base64) => {
      const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
      const transfer = new DataTransfer();
      transfer.items.add(new File([bytes], "image.png", { type: "image/png" }));
      const event = new ClipboardEvent("paste", { bubbles: true, cancelable: true, clipboardData: transfer });
      document.querySelector('[data-channel-composer] [contenteditable="true"]')?.dispatchEvent(event);
      return event.defaultPrevented;
    }, PNG.toString("base64"));
    expect(handled).toBe(true);
    await expect.poll(() => chips(demo).count()).toBe(2);
    expect(await chips(demo).nth(1).innerText()).toContain("image.png");
    expect(await chips(demo).nth(1).locator("img").count()).toBe(1);
    expect(((await editor(demo).textContent()) ?? "").trim()).toBe("caption");

    // Remove takes a chip away; the other stays.
    await chips(demo).nth(0).getByRole("button", { name: "Remove file" }).click();
    await expect.poll(() => chips(demo).allInnerTexts()).toEqual([expect.stringContaining("image.png")]);
  });
});
