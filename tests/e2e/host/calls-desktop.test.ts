/**
 * A call started in the desktop window under Xvfb, against the real service
 * (`--dev`): the window's web engine has no WebRTC, so the call layer offers
 * the browser hand-off, the link opener receives the web address of that
 * workspace, channel and call, and the window keeps following the call's
 * state (ringing, live, ended) as the second member joins and the call ends.
 */
import { afterAll, beforeAll, expect, it } from "vitest";
import { apiSignIn, channelId, DEMO, SAM, type ApiSession } from "../support/chat-session";
import { startE2eService, type E2eService } from "../support/service";
import { buildE2eHost, openChannel, signIn } from "./support/desktop-suite";
import { startHost, waitFor, type HostSession } from "./support/host-driver";

let service: E2eService;
let host: HostSession;
let demoApi: ApiSession;
let samApi: ApiSession;
let general: string;

beforeAll(async () => {
  const binary = buildE2eHost();
  service = await startE2eService();
  [demoApi, samApi] = await Promise.all([apiSignIn(service, DEMO), apiSignIn(service, SAM)]);
  general = await channelId(service, demoApi, "general");
  host = await startHost({ binary });
}, 900_000);

afterAll(async () => {
  await host?.close();
  await service?.stop();
});

/** The hand-off's call state ("ringing", "live"), or null when the call layer is closed. */
const handOffState = () =>
  host.execute<string | null>(`return document.querySelector("[data-call-handoff]")?.getAttribute("data-call-handoff") ?? null`);

/** What the window shows of the call, for a failure's message. */
const callState = () =>
  host.execute<string>(`
    const view = document.querySelector("[data-call-view]");
    const failure = document.querySelector("[data-call-failure]");
    const banner = document.querySelector("[data-call-banner]");
    const button = document.querySelector('[data-call-start="audio"]');
    return JSON.stringify({
      view: view ? view.textContent : null,
      failure: failure ? failure.textContent : null,
      banner: banner ? banner.textContent : null,
      startButton: button ? { disabled: button.disabled } : null,
      path: location.pathname + location.search,
      loadedAt: Math.round(performance.timeOrigin),
    });`);

it("starting a call offers the browser hand-off, opens the call's address and follows the call", async () => {
  await signIn(host, DEMO);
  await openChannel(host, general);
  const workspaceId = await host.execute<string>(`return localStorage.getItem("orgId")`);

  // Where the page's pointer events landed, for a failure's message.
  await host.execute(`
    window.__pointerLog = [];
    for (const type of ["pointerdown", "click"]) {
      document.addEventListener(type, (event) => {
        const target = event.target instanceof Element ? event.target.closest("button") ?? event.target : null;
        window.__pointerLog.push(type + "@" + Math.round(performance.now()) + ":" + (target ? target.outerHTML.slice(0, 80) : String(event.target)));
      }, true);
    }`);
  const clickedAt = Date.now();
  await host.click('[data-call-start="audio"]');
  await waitFor("the hand-off of the ringing call", async () => ((await handOffState()) === "ringing" ? true : undefined)).catch(async (error: unknown) => {
    // One line, so that the run's closing list of failures shows all of it.
    const log = host.hostLog().trim().split("\n").slice(-8).join(" | ");
    const pointer = await host.execute<string[]>(`return window.__pointerLog ?? []`);
    const active = await service.api(`/chat/channels/${general}/calls/active`, { token: demoApi.token }).catch((e: unknown) => String(e));
    throw new Error(
      `${String(error)}; the window shows: ${await callState()}; clicked at ${clickedAt}; pointer events: ${JSON.stringify(pointer)}; ` +
        `the service's active call: ${JSON.stringify(active)}; the host's log ends with: ${log}`,
    );
  });
  const text = await host.execute<string>(`return document.querySelector("[data-call-view]").textContent`);
  expect(text).toContain("The desktop app's web engine has no WebRTC, so the call opens in your browser.");
  const callId = await host.execute<string>(`return document.querySelector("[data-call-view]").getAttribute("data-call-view")`);

  const before = host.openedUrls().length;
  await host.click("[data-call-handoff-open]");
  const opened = await waitFor("the call's address at the opener", async () => host.openedUrls().slice(before).find((url) => url.includes("callId=")));
  const address = new URL(opened);
  expect(address.pathname).toBe("/");
  expect(Object.fromEntries(address.searchParams)).toEqual({ workspaceId: String(workspaceId), channelId: general, callId });

  // The second member answers: the window's call turns live.
  await service.api(`/chat/calls/${callId}/join`, { method: "POST", token: samApi.token });
  expect(await waitFor("the live call in the window", async () => ((await handOffState()) === "live" ? true : undefined))).toBe(true);

  // The caller ends it elsewhere (the browser): the window's layer closes.
  await service.api(`/chat/calls/${callId}/end`, { method: "POST", token: demoApi.token });
  expect(await waitFor("the call layer to close", async () => ((await handOffState()) === null ? true : undefined))).toBe(true);
}, 120_000);
