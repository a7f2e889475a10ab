// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { handleOrgSwitch, type OrgSwitchContext } from "./org-switch";
import { dismissWorkspaceNotice, workspaceNotice } from "./workspace-notice";

function context(overrides: Partial<OrgSwitchContext> = {}) {
  const log: string[] = [];
  const ctx: OrgSwitchContext = {
    token: "t-1",
    currentOrgId: "org-1",
    workspaces: [
      { id: "org-1", name: "Home", role: "owner" },
      { id: "org-2", name: "<b>Acme</b>", role: "member" },
    ],
    theme: "dark",
    handleSessionInvalid: () => void log.push("sessionInvalid"),
    beginWorkspaceSwitch: (orgId) => void log.push(`begin:${orgId}`),
    workspaceGone: (orgId) => void log.push(`gone:${orgId}`),
    runSessionTransition: async (token, orgId) => {
      log.push(`transition:${token}:${orgId}`);
      // The splash is up and the record stored while the transition runs.
      log.push(`splash:${document.getElementById("org-switch-splash")?.textContent}`);
      log.push(`record:${localStorage.getItem("orgSwitching")}`);
    },
    ...overrides,
  };
  return { ctx, log };
}

function answer(status: number, body: unknown) {
  const fetchMock = vi.fn(async () => new Response(JSON.stringify(body), { status }));
  vi.stubGlobal("fetch", fetchMock);
  return fetchMock;
}

beforeEach(() => {
  dismissWorkspaceNotice();
  localStorage.clear();
  document.body.replaceChildren();
});
afterEach(() => vi.unstubAllGlobals());

describe("workspace switch", () => {
  it("does nothing for the open workspace", async () => {
    const fetchMock = answer(200, {});
    const { ctx, log } = context();
    expect(await handleOrgSwitch("org-1", ctx)).toBe(true);
    expect(fetchMock).not.toHaveBeenCalled();
    expect(localStorage.getItem("orgSwitching")).toBeNull();
    expect(log).toEqual([]);
  });

  it("hands the new token to the session transition behind a splash with the name as text", async () => {
    answer(200, { token: "t-2", orgId: "org-2" });
    const { ctx, log } = context();
    expect(await handleOrgSwitch("org-2", ctx)).toBe(true);
    expect(log.slice(0, 3)).toEqual(["begin:org-2", "transition:t-2:org-2", "splash:Switching to <b>Acme</b>..."]);
    expect(JSON.parse(log[3]?.slice("record:".length) ?? "null")).toMatchObject({ orgName: "<b>Acme</b>", isDark: true });
    expect(document.querySelector("#org-switch-splash b")).toBeNull();
    expect(localStorage.getItem("orgSwitching")).toBeNull();
    expect(document.getElementById("org-switch-splash")?.style.display).toBe("none");
  });

  it.each([
    [401, ["sessionInvalid"], null],
    [403, ["gone:org-2"], 'You no longer have access to "<b>Acme</b>". It was removed from your workspaces.'],
    [404, ["gone:org-2"], 'You no longer have access to "<b>Acme</b>". It was removed from your workspaces.'],
    [500, [], null],
  ])("a %i answer cleans up, answers false, ends the session only for 401 and names a lost workspace", async (status, expected, notice) => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    answer(status, { error: "nope" });
    const { ctx, log } = context();
    expect(await handleOrgSwitch("org-2", ctx)).toBe(false);
    expect(log).toEqual(expected);
    expect(workspaceNotice.getState().text).toBe(notice);
    expect(localStorage.getItem("orgSwitching")).toBeNull();
    expect(document.getElementById("org-switch-splash")?.style.display).toBe("none");
  });
});
