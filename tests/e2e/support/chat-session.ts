/**
 * Chat helpers of the browser suites: a member signed in through the real
 * sign-in screen, the same member on the service's API, and the channel's
 * messages as the service holds them.
 */
import type { BrowserContext, Page } from "playwright-core";
import type { E2eService } from "./service";

export const DEMO = { email: "demo@orbisk.dev", password: "orbisk-demo" };
export const SAM = { email: "sam@orbisk.dev", password: "orbisk-demo" };

export interface ApiSession {
  token: string;
  userId: string;
  orgId: string;
}

export interface ServiceMessage {
  id: number;
  text: string;
  user_id: string;
}

export function apiSignIn(service: E2eService, user: { email: string; password: string }): Promise<ApiSession> {
  return service.api<ApiSession>("/auth/login", { body: user });
}

export async function channelId(service: E2eService, session: ApiSession, name: string): Promise<string> {
  const { channels } = await service.api<{ channels: { id: string | number; name: string }[] }>("/chat/channels", { token: session.token });
  const channel = channels.find((c) => c.name.toLowerCase() === name.toLowerCase());
  if (!channel) throw new Error(`no channel named ${name}`);
  return String(channel.id);
}

export async function createChannel(service: E2eService, session: ApiSession, name: string): Promise<string> {
  const { channel } = await service.api<{ channel: { id: string | number } }>("/chat/channels", {
    token: session.token,
    body: { name, isPublic: true },
  });
  return String(channel.id);
}

export async function post(service: E2eService, session: ApiSession, channel: string, text: string): Promise<ServiceMessage> {
  const { message } = await service.api<{ message: ServiceMessage }>(`/chat/channels/${channel}/messages`, {
    token: session.token,
    body: { text },
  });
  return message;
}

/** Every message of the channel, oldest first, paged back from the newest. */
export async function serviceMessages(service: E2eService, session: ApiSession, channel: string): Promise<ServiceMessage[]> {
  const all: ServiceMessage[] = [];
  let before: number | null = null;
  for (;;) {
    const query: string = before === null ? "limit=200" : `limit=200&beforeSeq=${before}`;
    const page = await service.api<{ messages: ServiceMessage[]; hasMore?: boolean }>(
      `/chat/channels/${channel}/messages/paginated?${query}`,
      { token: session.token },
    );
    all.unshift(...page.messages);
    if (!page.hasMore || page.messages.length === 0) return all;
    before = Math.min(...page.messages.map((m) => m.id));
  }
}

/**
 * Signs in through the sign-in screen. Filling and submitting is one step,
 * retried until the page has left /login: the form can re-render (and drop
 * typed values) while the guards settle.
 */
export async function signInPage(context: BrowserContext, service: E2eService, user: { email: string; password: string }): Promise<Page> {
  const page = await context.newPage();
  await page.setViewportSize({ width: 1280, height: 860 });
  await page.goto(`${service.uiUrl}/login`);
  const deadline = Date.now() + 30_000;
  while (new URL(page.url()).pathname === "/login") {
    if (Date.now() > deadline) {
      const shown = await page.locator("body").innerText().catch(() => "");
      throw new Error(`sign-in of ${user.email} did not leave /login; the page shows:\n${shown.slice(0, 600)}`);
    }
    try {
      await page.getByLabel("Email address").fill(user.email, { timeout: 2_000 });
      await page.getByLabel("Password", { exact: true }).fill(user.password, { timeout: 2_000 });
      await page.getByRole("button", { name: "Sign in", exact: true }).click({ timeout: 2_000 });
      await page.waitForURL((url) => url.pathname !== "/login", { timeout: 3_000 });
    } catch {
      // The form re-rendered under us; the loop fills it again.
    }
  }
  await page.getByTestId("workspace-shell").waitFor();
  return page;
}

export async function openChannel(page: Page, service: E2eService, channel: string): Promise<void> {
  await page.goto(`${service.uiUrl}/?channelId=${channel}`);
  await page.locator(`[data-chat-area="${channel}"] [role="log"]`).waitFor({ state: "attached" });
}

/** Row texts of the open timeline, top to bottom. */
export function rowTexts(page: Page): Promise<string[]> {
  return page.locator('[role="log"] [data-row]').evaluateAll((rows) =>
    rows.map((row) => (row.querySelector("[data-message-text], .rich-text")?.textContent ?? row.textContent ?? "").trim()),
  );
}

/** Types into the channel composer and sends with Enter. */
export async function sendFromComposer(page: Page, text: string): Promise<void> {
  const editor = page.locator('[data-channel-composer] [contenteditable="true"]');
  await editor.click();
  await editor.pressSequentially(text);
  await page.keyboard.press("Enter");
}
