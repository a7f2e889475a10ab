/**
 * The channel composer in Chromium against the real service: choosing a
 * mention and sending it, a highlighted code block, Enter against Shift+Enter,
 * Escape leaving the suggestion list first, and per-channel drafts that survive
 * a channel switch and a reload.
 */
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { launchChromium, type LaunchedBrowser } from "./support/browser";
import { apiSignIn, createChannel, DEMO, openChannel, SAM, serviceMessages, signInPage, type ApiSession } from "./support/chat-session";
import { startE2eService, type E2eService } from "./support/service";

let service: E2eService;
let browser: LaunchedBrowser;
let page: Page;
let demo: ApiSession;
let sam: ApiSession;
let first: string;
let second: string;
const pageErrors: string[] = [];

const editor = () => page.locator('[data-channel-composer] [contenteditable="true"]');
const suggestions = () => page.locator('[data-suggestions="mention"]');
const newest = async (channel: string) => (await serviceMessages(service, demo, channel)).at(-1);

beforeAll(async () => {
  service = await startE2eService();
  browser = await launchChromium();
  page = await signInPage(browser.context, service, DEMO);
  page.on("pageerror", (error) => pageErrors.push(error.message));
  [demo, sam] = await Promise.all([apiSignIn(service, DEMO), apiSignIn(service, SAM)]);
  first = await createChannel(service, demo, `composer-a-${Date.now()}`);
  second = await createChannel(service, demo, `composer-b-${Date.now()}`);
  await openChannel(page, service, first);
}, 90_000);

afterAll(async () => {
  await browser?.close();
  await service?.stop();
  expect(pageErrors).toEqual([]);
});

describe("mentions", () => {
  it("picks a member from the list with Enter and sends the mention element", async () => {
    await editor().click();
    await editor().pressSequentially("Ping @sa");
    await expect.poll(() => suggestions().getByRole("option").allInnerTexts()).toEqual([expect.stringContaining("sam@orbisk.dev")]);
    // Enter picks the highlighted person instead of sending.
    await page.keyboard.press("Enter");
    await expect.poll(() => editor().locator(".mention").count()).toBe(1);
    await editor().pressSequentially("please look");
    await page.keyboard.press("Enter");

    await expect.poll(async () => (await newest(first))?.text ?? "").toContain("please look");
    const sent = (await newest(first))?.text ?? "";
    expect(sent).toMatch(
      new RegExp(
        `<span data-type="mention" class="mention" data-id="${sam.userId}" data-label="([^"]+)" data-mention-suggestion-char="@">@\\1</span> please look`,
      ),
    );
    // Shown as a chip in the timeline, and the composer is empty and still focused.
    await expect.poll(() => page.locator('[role="log"] .rich-text .mention').count()).toBe(1);
    expect(((await editor().textContent()) ?? "").trim()).toBe("");
    expect(await editor().evaluate((el) => el === document.activeElement || el.contains(document.activeElement))).toBe(true);
  });

  it("offers @channel under Notify, and Escape closes the list before anything else", async () => {
    await editor().pressSequentially("@ch");
    await expect.poll(() => suggestions().innerText()).toContain("Notify");
    await expect.poll(() => suggestions().getByRole("option").first().innerText()).toContain("@channel");
    await page.keyboard.press("Escape");
    await expect.poll(() => suggestions().count()).toBe(0);
    // The text stays; nothing was sent.
    expect(((await editor().textContent()) ?? "").trim()).toBe("@ch");
    await page.keyboard.press("ControlOrMeta+a");
    await page.keyboard.press("Backspace");
  });
});

describe("Enter and Shift+Enter", () => {
  it("Shift+Enter breaks the line, Enter sends one message", async () => {
    const stamp = Date.now();
    await editor().pressSequentially(`line one ${stamp}`);
    await page.keyboard.press("Shift+Enter");
    await editor().pressSequentially("line two");
    await page.keyboard.press("Enter");
    await expect.poll(async () => (await newest(first))?.text ?? "").toContain(`line one ${stamp}`);
    expect((await newest(first))?.text).toBe(`<p class="m-0 leading-normal">line one ${stamp}</p><p class="m-0 leading-normal">line two</p>`);
  });

  it("Enter in an empty composer sends nothing", async () => {
    const before = (await serviceMessages(service, demo, first)).length;
    await page.keyboard.press("Enter");
    await page.keyboard.press("Backspace");
    expect(await page.getByRole("button", { name: "Send", exact: true }).isDisabled()).toBe(true);
    expect((await serviceMessages(service, demo, first)).length).toBe(before);
  });
});

describe("code blocks", () => {
  it("turns ```python into a code block, sends it and shows it highlighted", async () => {
    await editor().pressSequentially("```python");
    await page.keyboard.press("Enter");
    await expect.poll(() => editor().locator("pre").count()).toBe(1);
    await editor().pressSequentially("def greet():");
    await page.keyboard.press("Shift+Enter");
    await editor().pressSequentially('    return "hi"');
    await page.keyboard.press("Enter");

    await expect.poll(async () => (await newest(first))?.text ?? "").toContain("def greet");
    expect((await newest(first))?.text).toContain('<pre><code class="language-python">def greet():\n    return "hi"</code></pre>');
    const block = page.locator('[role="log"] .rich-text pre code').last();
    await expect.poll(() => block.locator(".hljs-keyword").first().textContent()).toBe("def");
    expect(await block.locator(".hljs-string").first().textContent()).toBe('"hi"');
  });
});

describe("drafts", () => {
  it("keeps each channel's unsent text across a switch and a reload, and forgets it once sent", async () => {
    const draft = `draft for the first channel ${Date.now()}`;
    await editor().pressSequentially(draft);
    await openChannel(page, service, second);
    await expect.poll(async () => ((await editor().textContent()) ?? "").trim()).toBe("");
    await editor().click();
    await editor().pressSequentially("second draft");

    await openChannel(page, service, first);
    await expect.poll(async () => ((await editor().textContent()) ?? "").trim()).toBe(draft);
    await page.reload();
    await editor().waitFor();
    await expect.poll(async () => ((await editor().textContent()) ?? "").trim()).toBe(draft);

    await editor().click();
    await page.keyboard.press("End");
    await page.keyboard.press("Enter");
    await expect.poll(async () => (await newest(first))?.text ?? "").toContain(draft);
    await page.reload();
    await editor().waitFor();
    await expect.poll(async () => ((await editor().textContent()) ?? "").trim()).toBe("");
    await openChannel(page, service, second);
    await expect.poll(async () => ((await editor().textContent()) ?? "").trim()).toBe("second draft");
  });
});
