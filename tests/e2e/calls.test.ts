/**
 * Calls in Chromium against the real service (`--dev`, no meeting service):
 * the demo user rings #general and the second member declines; then rings
 * again, the second member joins, both see that the call has no audio or
 * video, and the caller ends it for everyone. Each call leaves its row in
 * both timelines.
 */
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { startE2eService, type E2eService } from "./support/service";
import { channelId, openChannel, serviceMessages, startTwoMembers, type ApiSession, type TwoMembers } from "./support/chat-session";

const NO_MEDIA = "No meeting service is configured: this call has no audio or video.";

let service: E2eService;
let members: TwoMembers | undefined;
let demo: Page;
let sam: Page;
let demoApi: ApiSession;
let samApi: ApiSession;
let general: string;

beforeAll(async () => {
  service = await startE2eService();
  members = await startTwoMembers(service);
  ({ demo, sam, demoApi, samApi } = members);
  general = await channelId(service, demoApi, "general");
  await Promise.all([openChannel(demo, service, general), openChannel(sam, service, general)]);
}, 120_000);

afterAll(async () => {
  await members?.close();
  await service?.stop();
  expect(members?.pageErrors).toEqual([]);
});

const banner = (page: Page) => page.locator(`[data-chat-area="${general}"] [data-call-banner]`);
const layer = (page: Page) => page.locator("[data-call-view]");
const callRows = (page: Page) => page.locator('[role="log"] [data-call-row]');

/** The call rows of a timeline as "title|Started|Ended" texts, oldest first. */
const callRowTexts = (page: Page) =>
  callRows(page).evaluateAll((rows) => rows.map((row) => [...row.querySelectorAll("span")].map((span) => span.textContent?.trim()).filter(Boolean).join("|")));

/** The service's call-event texts of #general, oldest first. */
async function callSentences(): Promise<string[]> {
  const messages = await serviceMessages(service, demoApi, general);
  return messages
    .map((m) => m.text.replace(/<[^>]*>/g, "").trim())
    .filter((text) => /^(?:Started an? (?:audio|video) call|Joined the call|Declined the call|Call missed|Cancelled the call|Call ended.*)$/.test(text));
}

describe("calls between two members", () => {
  it("rings the other member, who declines: the ring stops for both and the call's row ends", async () => {
    await demo.getByRole("button", { name: "Start audio call" }).click();
    await expect.poll(() => layer(demo).getAttribute("aria-label")).toBe("Audio call");
    await expect.poll(() => banner(sam).locator("[data-call-status]").textContent()).toBe("Ringing. Join when ready.");
    expect(await banner(sam).getByRole("button", { name: "Join" }).isEnabled()).toBe(true);

    await banner(sam).getByRole("button", { name: "Decline" }).click();
    await expect.poll(() => banner(sam).count()).toBe(0);
    await expect.poll(() => layer(demo).count()).toBe(0);
    await expect.poll(() => banner(demo).count()).toBe(0);

    for (const page of [demo, sam]) await expect.poll(() => callRowTexts(page)).toEqual([expect.stringMatching(/^Audio call\|Started\|Ended\|/)]);
    expect(await callSentences()).toEqual(["Started an audio call", "Declined the call", "Call missed"]);
  });

  it("rings again, the other member joins, both see there is no media, and the caller ends it for everyone", async () => {
    await demo.getByRole("button", { name: "Start video call" }).click();
    await expect.poll(() => banner(sam).getByRole("button", { name: "Join" }).count()).toBe(1);
    // The caller's layer never shows an empty meeting area: it says plainly that there is no media.
    await expect.poll(() => layer(demo).locator("[data-meeting-development]").textContent()).toContain(NO_MEDIA);
    expect(await layer(demo).getByRole("button", { name: "Leave" }).count()).toBe(1);

    await banner(sam).getByRole("button", { name: "Join" }).click();
    await expect.poll(() => layer(sam).getAttribute("aria-label")).toBe("Video call");
    await expect.poll(() => layer(sam).locator("[data-meeting-development]").textContent()).toContain(NO_MEDIA);
    // Only the caller may end the call for everyone.
    expect(await layer(sam).getByRole("button", { name: "End" }).count()).toBe(0);
    await expect.poll(() => layer(demo).locator("[data-call-view-status]").textContent()).toBe("Live in this conversation");

    await layer(demo).getByRole("button", { name: "End" }).click();
    await expect.poll(() => layer(demo).count()).toBe(0);
    await expect.poll(() => layer(sam).count()).toBe(0);
    await expect.poll(() => banner(sam).count()).toBe(0);

    for (const page of [demo, sam]) {
      await expect.poll(() => callRowTexts(page)).toEqual([
        expect.stringMatching(/^Audio call\|Started\|Ended\|/),
        expect.stringMatching(/^Video call\|Started\|Ended\|/),
      ]);
    }
    const sentences = await callSentences();
    expect(sentences.slice(3)).toEqual(["Started a video call", "Joined the call", expect.stringMatching(/^Call ended/)]);
  });

  it("a call ringing in another channel prompts the member there, whose Join opens the channel and the call", async () => {
    const design = await channelId(service, demoApi, "design");
    await openChannel(sam, service, design);
    await demo.getByRole("button", { name: "Start audio call" }).click();
    const prompt = sam.getByRole("alertdialog", { name: "Incoming call in #general" });
    await prompt.waitFor();
    await prompt.getByRole("button", { name: "Join" }).click();
    await expect.poll(() => new URL(sam.url()).searchParams.get("channelId")).toBe(general);
    await expect.poll(() => layer(sam).locator("[data-meeting-development]").count()).toBe(1);
    expect(await prompt.count()).toBe(0);
    await layer(demo).getByRole("button", { name: "End" }).click();
    await expect.poll(() => layer(sam).count()).toBe(0);
  });

  it("the web address of a call (the desktop window's hand-off) joins that call when the page opens", async () => {
    await demo.getByRole("button", { name: "Start video call" }).click();
    // The layer names the optimistic call until the service has answered.
    await expect.poll(() => layer(demo).getAttribute("data-call-view")).toMatch(/^(?!temp:)./);
    const realId = (await layer(demo).getAttribute("data-call-view")) ?? "";
    await sam.goto(`${service.uiUrl}/?workspaceId=${samApi.orgId}&channelId=${general}&callId=${realId}`);
    await expect.poll(() => layer(sam).getAttribute("data-call-view")).toBe(realId);
    await expect.poll(() => layer(sam).locator("[data-meeting-development]").count()).toBe(1);
    await expect.poll(() => layer(demo).locator("[data-call-view-status]").textContent()).toBe("Live in this conversation");
    await layer(demo).getByRole("button", { name: "End" }).click();
    await expect.poll(() => layer(sam).count()).toBe(0);
  });

  it("a start the service refuses shows its error in the channel view", async () => {
    // A server without a meeting service and without --dev refuses every start with this answer.
    const refusal = "Calls are not set up on this Orbisk server.";
    await sam.route(/\/chat\/channels\/[^/]+\/calls$/, (route) =>
      route.fulfill({ status: 503, contentType: "application/json", body: JSON.stringify({ error: refusal }) }),
    );
    await sam.getByRole("button", { name: "Start audio call" }).click();
    await expect.poll(() => sam.locator("[data-call-failure]").textContent()).toBe(`Call failed: ${refusal}`);
    expect(await layer(sam).count()).toBe(0);
    expect(await banner(demo).count()).toBe(0);
    await sam.locator("[data-call-failure]").getByRole("button", { name: "Dismiss" }).click();
    await expect.poll(() => sam.locator("[data-call-failure]").count()).toBe(0);
    await sam.unroute(/\/chat\/channels\/[^/]+\/calls$/);
  });
});
