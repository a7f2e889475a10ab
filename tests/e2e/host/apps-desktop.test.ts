/**
 * An app connection from the desktop window under Xvfb, against the real
 * service's development stand-ins: the consent page opens in the default
 * browser, the user approves there, and the browser's return link
 * ("orbisk://apps/return?…", handed to a second launch as the desktop does)
 * finishes the connection in the running window. The consent's state and
 * code never reach the host's log.
 */
import { execFile } from "node:child_process";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { DEMO } from "../support/chat-session";
import { startE2eService, type E2eService } from "../support/service";
import { APP, buildE2eHost, signIn } from "./support/desktop-suite";
import { startHost, waitFor, type HostSession } from "./support/host-driver";

let binary: string;
let service: E2eService;
let host: HostSession;

beforeAll(async () => {
  binary = buildE2eHost();
  service = await startE2eService();
  host = await startHost({ binary, sessionBus: true });
  await signIn(host, DEMO);
}, 900_000);

afterAll(async () => {
  await host?.close();
  await service?.stop();
});

/** Launches the host a second time with `link`, as the desktop does, and answers its exit code. */
function launchAgain(link: string): Promise<number | null> {
  return new Promise((done) => {
    const child = execFile(binary, [link], { env: host.env, timeout: 30_000 }, () => done(child.exitCode));
  });
}

/** What the user's browser does on the consent page: approve, and follow nothing (the answer is the return link). */
async function approveInBrowser(consentUrl: string): Promise<string> {
  const page = await (await fetch(consentUrl)).text();
  const state = /name="state" value="([^"]*)"/.exec(page)?.[1] ?? "";
  const account = /<option[^>]*value="([^"]*)"/.exec(page)?.[1] ?? "";
  const form = new URLSearchParams({ state, account, decision: "approve" });
  const answer = await fetch(consentUrl, {
    method: "POST",
    body: form,
    headers: { Origin: new URL(consentUrl).origin },
    redirect: "manual",
  });
  expect(answer.status).toBe(303);
  return answer.headers.get("location") ?? "";
}

const bodyText = () => host.execute<string>("return document.body.innerText");

describe("app connection from the desktop window", () => {
  it("opens the consent page in the browser and finishes through the orbisk: return link", async () => {
    await host.navigate(`${APP}/?view=apps`);
    await waitFor("the GitHub card", async () => ((await host.execute<boolean>(`return !!document.querySelector('[data-connect="github"]:not([disabled])')`)) || undefined)).catch(
      async (error: Error) => {
        throw new Error(`${error.message}; the window at ${await host.execute<string>("return location.href")} shows:\n${(await bodyText()).slice(0, 1500)}`);
      },
    );
    const before = host.openedUrls().length;
    await host.click('[data-connect="github"]');

    const consent = await waitFor("the consent page in the browser", async () =>
      host.openedUrls().slice(before).find((url) => url.includes("/dev/apps/github/consent")),
    );
    expect(new URL(consent).origin).toBe(service.apiUrl);
    // The window stays on the Apps view while the browser shows the consent page.
    expect(await host.execute<string>("return location.href")).toContain("view=apps");

    const link = await approveInBrowser(consent);
    expect(link.startsWith("orbisk://apps/return?")).toBe(true);
    const state = new URL(link.replace(/^orbisk:/, "http:")).searchParams.get("state") ?? "";
    expect(state).not.toBe("");

    expect(await launchAgain(link)).toBe(0);
    await waitFor("the finished connection", async () => ((await bodyText()).includes("GitHub connection is ready. Create a route next.") ? true : undefined));
    expect(await host.execute<string | null>(`return sessionStorage.getItem("orbisk.github.installState")`)).toBeNull();
    const { installations } = await fetch(`${service.apiUrl}/chat/apps/installations`, {
      headers: { Authorization: `Bearer ${await host.execute<string>(`return localStorage.getItem("token")`)}` },
    }).then((r) => r.json() as Promise<{ installations: { provider: string }[] }>);
    expect(installations.map((i) => i.provider)).toEqual(["github"]);
    expect(host.hostLog()).toContain("received a link to the Apps view");
    expect(host.hostLog()).not.toContain(state);
  });
});
