/**
 * Chat helpers of the browser suites: a member signed in in a window, the
 * same member on the service's API, and the channel's messages as the service
 * holds them; and the two-member set-up that most chat suites start from.
 */
import type { BrowserContext, Page, Route } from "playwright-core";
import { launchChromium, type LaunchedBrowser } from "./browser";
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
 * A new window of the member, signed in and showing the workspace shell. The
 * session comes from the service's API and is stored where the sign-in screen
 * stores it; the sign-in screen itself is the subject of the session and
 * sign-up suites, not of the suites that only need a member in a window.
 */
export async function signInPage(context: BrowserContext, service: E2eService, user: { email: string; password: string }): Promise<Page> {
  const session = await apiSignIn(service, user);
  const page = await context.newPage();
  await page.setViewportSize({ width: 1280, height: 860 });
  await storeSession(page, service, session);
  await page.goto(`${service.uiUrl}/`);
  await page.getByTestId("workspace-shell").waitFor();
  return page;
}

/**
 * Puts `session` into the window's storage under the keys the interface keeps
 * it in ("token", "userId", "orgId"). It is written from a blank document of
 * the interface's origin, which shares that origin's storage, so no copy of
 * the interface starts only to be navigated away from.
 */
async function storeSession(page: Page, service: E2eService, session: ApiSession): Promise<void> {
  const blank = `${service.uiUrl}/e2e-blank-document`;
  const serveBlank = (route: Route) => route.fulfill({ contentType: "text/html", body: "<!doctype html><title>blank</title>" });
  await page.route(blank, serveBlank);
  try {
    await page.goto(blank);
    await page.evaluate((s) => {
      localStorage.setItem("token", s.token);
      localStorage.setItem("userId", s.userId);
      localStorage.setItem("orgId", s.orgId);
    }, session);
  } finally {
    await page.unroute(blank, serveBlank);
  }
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

/** Both members of a two-member suite: a browser window and an API session each. */
export interface TwoMembers {
  demo: Page;
  sam: Page;
  demoApi: ApiSession;
  samApi: ApiSession;
  /** Uncaught errors of either window, for the suite to check at its end. */
  pageErrors: string[];
  /** Closes the browsers this helper launched (not a `demoContext` handed in). */
  close(): Promise<void>;
}

export interface TwoMembersOptions {
  /**
   * "screen" leaves each window signed in on the workspace (signInPage);
   * "token" puts each member's API session into the window's storage and
   * leaves it on a blank document, for the suite to navigate.
   */
  signIn?: "screen" | "token";
  /** The demo member's window opens in this context instead of a fresh Chromium; the suite closes it. */
  demoContext?: BrowserContext;
  /** Window size of the "token" windows (the sign-in screen sets its own). */
  viewport?: { width: number; height: number };
}

/**
 * A new window of the member without the sign-in screen: their API session is
 * put into the window's storage, and the window is left on a blank document of
 * the interface's origin for the suite to navigate. Its uncaught errors go to
 * `pageErrors`.
 */
export async function sessionWindow(
  context: BrowserContext,
  service: E2eService,
  session: ApiSession,
  viewport: { width: number; height: number },
  pageErrors: string[],
): Promise<Page> {
  const page = await context.newPage();
  page.on("pageerror", (error) => pageErrors.push(error.message));
  await page.setViewportSize(viewport);
  await storeSession(page, service, session);
  return page;
}

/**
 * The demo user and Sam, each in a Chromium of their own and signed in to the
 * service's API. A failure half-way closes what was already launched.
 */
export async function startTwoMembers(service: E2eService, options: TwoMembersOptions = {}): Promise<TwoMembers> {
  const launched: LaunchedBrowser[] = [];
  const close = async () => {
    for (const browser of launched.splice(0)) await browser.close();
  };
  try {
    const launch = async () => {
      const browser = await launchChromium();
      launched.push(browser);
      return browser;
    };
    // Both launches settle before anything is thrown, so close() reaches each browser that started.
    const [demoStart, samStart] = await Promise.allSettled([
      options.demoContext ?? launch().then((browser) => browser.context),
      launch(),
    ]);
    if (demoStart.status === "rejected") throw demoStart.reason;
    if (samStart.status === "rejected") throw samStart.reason;
    const demoContext = demoStart.value;
    const samBrowser = samStart.value;
    const pageErrors: string[] = [];
    if (options.signIn === "token") {
      const viewport = options.viewport ?? { width: 1280, height: 860 };
      const demoApi = await apiSignIn(service, DEMO);
      const samApi = await apiSignIn(service, SAM);
      const demo = await sessionWindow(demoContext, service, demoApi, viewport, pageErrors);
      const sam = await sessionWindow(samBrowser.context, service, samApi, viewport, pageErrors);
      return { demo, sam, demoApi, samApi, pageErrors, close };
    }
    const demo = await signInPage(demoContext, service, DEMO);
    const sam = await signInPage(samBrowser.context, service, SAM);
    for (const page of [demo, sam]) page.on("pageerror", (error) => pageErrors.push(error.message));
    const demoApi = await apiSignIn(service, DEMO);
    const samApi = await apiSignIn(service, SAM);
    return { demo, sam, demoApi, samApi, pageErrors, close };
  } catch (error) {
    await close();
    throw error;
  }
}
