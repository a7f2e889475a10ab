/**
 * The files browser in Chromium against the real service, with two members:
 * files the demo member sends through the composer appear in Sam's files
 * browser under the right kind, the image opens in the image viewer and a
 * tile leads to its message; a file of a channel Sam is not in never shows;
 * the search waits for the last key; "Load More" brings the next page.
 */
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { apiSignIn, createChannel, DEMO, openChannel, serviceMessages, startTwoMembers, type ApiSession, type TwoMembers } from "./support/chat-session";
import { startE2eService, type E2eService } from "./support/service";

let service: E2eService;
let members: TwoMembers | undefined;
let demo: Page;
let sam: Page;
let demoApi: ApiSession;
let channel: string;
let channelName: string;
let many: string;

/** A 1×1 PNG. */
const PNG = Buffer.from("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==", "base64");
const stamp = Date.now();
const IMAGE = `whiteboard-${stamp}.png`;
const DOCUMENT = `minutes-${stamp}.pdf`;
const HIDDEN = `private-${stamp}.png`;
let sentMessageId = "";

async function uploadAndSend(session: ApiSession, target: string, files: { name: string; type: string; bytes: Buffer }[], text: string): Promise<void> {
  const ids: string[] = [];
  for (const file of files) {
    const { file: stored } = await service.api<{ file: { id: string } }>("/upload", {
      token: session.token,
      body: { targetType: "channel", targetId: target, fileName: file.name, contentType: file.type, fileData: file.bytes.toString("base64") },
    });
    ids.push(stored.id);
  }
  await service.api(`/chat/channels/${target}/messages`, { token: session.token, body: { text, attachmentIds: ids } });
}

beforeAll(async () => {
  service = await startE2eService();
  demoApi = await apiSignIn(service, DEMO);
  // The channels exist before the members sign in, so both sidebars list them from the start.
  channelName = `shared-${stamp}`;
  channel = await createChannel(service, demoApi, channelName);
  many = await createChannel(service, demoApi, `many-${stamp}`);
  // A private channel of the demo member alone: its files are not Sam's to see.
  const { channel: secret } = await service.api<{ channel: { id: string | number } }>("/chat/channels", {
    token: demoApi.token,
    body: { name: `secret-${stamp}`, isPublic: false },
  });
  await uploadAndSend(demoApi, String(secret.id), [{ name: HIDDEN, type: "image/png", bytes: PNG }], "private file");
  members = await startTwoMembers(service);
  ({ demo, sam } = members);
  await openChannel(demo, service, channel);
}, 90_000);

afterAll(async () => {
  await members?.close();
  await service?.stop();
  expect(members?.pageErrors).toEqual([]);
});

const tiles = (page: Page) => page.locator("[data-view=files] [data-file-id]");
const tileNames = (page: Page) => page.locator("[data-view=files] [data-file-id] [data-file-name]").allInnerTexts();
const tile = (page: Page, name: string) => tiles(page).filter({ has: page.locator("[data-file-name]", { hasText: name }) });

async function openFiles(page: Page): Promise<void> {
  await page.getByRole("button", { name: "Files", exact: true }).click();
  await page.locator("[data-view=files]").waitFor();
}

describe("files one member sends in a channel", () => {
  it("go out from the composer with their message", async () => {
    await demo.locator("[data-channel-composer] input[type=file]").setInputFiles([
      { name: IMAGE, mimeType: "image/png", buffer: PNG },
      { name: DOCUMENT, mimeType: "application/pdf", buffer: Buffer.from("%PDF-1.4 minutes") },
    ]);
    await expect.poll(() => demo.locator("[data-channel-composer] [data-pending-file]").count()).toBe(2);
    const editor = demo.locator('[data-channel-composer] [contenteditable="true"]');
    await editor.click();
    await editor.pressSequentially("Minutes and the whiteboard");
    await demo.keyboard.press("Enter");
    await expect.poll(async () => (await serviceMessages(service, demoApi, channel)).at(-1)?.text ?? "", { timeout: 15_000 }).toContain("Minutes and the whiteboard");
    sentMessageId = String((await serviceMessages(service, demoApi, channel)).at(-1)?.id);
  });

  it("appear in the other member's files browser, and the private channel's file does not", async () => {
    await openFiles(sam);
    await expect.poll(() => tileNames(sam), { timeout: 15_000 }).toEqual(expect.arrayContaining([IMAGE, DOCUMENT]));
    expect(await tileNames(sam)).not.toContain(HIDDEN);
    const info = await tile(sam, IMAGE).innerText();
    expect(info).toContain(`#${channelName}`);
    expect(info).toContain("by ");
    // The channel selector offers the channel, and no direct conversation.
    const choices = await sam.getByLabel("Filter by channel").locator("option").allInnerTexts();
    expect(choices[0]).toBe("All channels");
    expect(choices).toContain(`#${channelName}`);
    expect(choices.every((choice) => choice === "All channels" || choice.startsWith("#"))).toBe(true);
  });

  it.each([
    { kind: "images", label: "Images", shows: IMAGE, hides: DOCUMENT },
    { kind: "documents", label: "Documents", shows: DOCUMENT, hides: IMAGE },
  ])("show under $label only the files of that kind", async ({ kind, shows, hides }) => {
    await sam.getByLabel("Filter by file type").selectOption(kind);
    await expect.poll(async () => {
      const names = await tileNames(sam);
      return names.includes(shows) && !names.includes(hides);
    }).toBe(true);
    const kinds = await tiles(sam).evaluateAll((items) => items.map((item) => item.getAttribute("data-file-kind")));
    expect(new Set(kinds)).toEqual(new Set([kind === "images" ? "image" : "document"]));
  });

  it("open the image in the image viewer", async () => {
    await sam.getByLabel("Filter by file type").selectOption("images");
    await tile(sam, IMAGE).hover();
    await tile(sam, IMAGE).getByRole("button", { name: "Preview image" }).click();
    const viewer = sam.locator("[data-image-viewer]");
    await viewer.waitFor();
    expect(await viewer.locator("h2").innerText()).toBe(IMAGE);
    await expect.poll(() => viewer.locator("img").evaluate((img) => (img as HTMLImageElement).naturalWidth)).toBe(1);
    // The preview did not lead anywhere: the files view is still the one shown.
    expect(new URL(sam.url()).searchParams.get("view")).toBe("files");
    await sam.keyboard.press("Escape");
    await expect.poll(() => viewer.count()).toBe(0);
  });

  it("lead from the tile to the message that carried them", async () => {
    await tile(sam, IMAGE).getByRole("button", { name: `Show ${IMAGE} in #${channelName}` }).click();
    await expect.poll(() => new URL(sam.url()).searchParams.get("channelId")).toBe(channel);
    const message = sam.locator(`#message-${sentMessageId}`);
    await expect.poll(() => message.count(), { timeout: 15_000 }).toBe(1);
    // The jump scrolls the message into the middle and marks it for two seconds.
    await expect.poll(() => message.getAttribute("data-jump-highlight"), { timeout: 10_000 }).toBe("");
  });
});

describe("the search field", () => {
  it("asks once, after the last key, and matches the name", async () => {
    await openFiles(sam);
    await sam.getByLabel("Filter by file type").selectOption("all");
    await expect.poll(() => tileNames(sam)).toContain(DOCUMENT);
    const searches: string[] = [];
    sam.on("request", (request) => {
      const url = new URL(request.url());
      if (url.pathname === "/files" && url.searchParams.has("searchQuery")) searches.push(url.searchParams.get("searchQuery") ?? "");
    });
    await sam.getByLabel("Search files").pressSequentially("minutes", { delay: 40 });
    await expect.poll(() => tileNames(sam)).toEqual([DOCUMENT]);
    expect(searches).toEqual(["minutes"]);
    // Escape empties the field and the filter at once.
    await sam.getByLabel("Search files").press("Escape");
    await expect.poll(() => tileNames(sam)).toEqual(expect.arrayContaining([IMAGE, DOCUMENT]));
    expect(await sam.getByLabel("Search files").inputValue()).toBe("");
  });
});

describe("paging", () => {
  it("shows 20 files, then the rest after Load More, and then no button", async () => {
    const files = Array.from({ length: 23 }, (_, i) => ({ name: `page-file-${String(i).padStart(2, "0")}.txt`, type: "text/plain", bytes: Buffer.from(`file ${i}`) }));
    await uploadAndSend(demoApi, many, files.slice(0, 12), "first dozen");
    await uploadAndSend(demoApi, many, files.slice(12), "the rest");

    await sam.getByLabel("Filter by channel").selectOption(many);
    await expect.poll(() => tiles(sam).count(), { timeout: 15_000 }).toBe(20);
    expect(await sam.locator("[data-files-count]").innerText()).toBe("20");
    await sam.getByRole("button", { name: "Load More" }).click();
    await expect.poll(() => tiles(sam).count()).toBe(23);
    expect(await sam.getByRole("button", { name: "Load More" }).count()).toBe(0);
    expect(new Set(await tileNames(sam)).size).toBe(23);
  });

  it("shows the empty state when nothing matches", async () => {
    await sam.getByLabel("Search files").pressSequentially("no-such-file-anywhere");
    await expect.poll(() => sam.locator("[data-view=files]").innerText()).toContain("No files found");
    expect(await sam.locator("[data-view=files]").innerText()).toContain("Try adjusting your filters or upload some files to your channels");
  });
});
