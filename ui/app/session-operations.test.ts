import { describe, expect, it, vi } from "vitest";
import type { WorkspaceClassification } from "../accounts/access/billing-access";
import type { AppDestination } from "./navigation";
import { createSessionOperations, revocationAction } from "./session-operations";
import { memoryStore } from "./test-tokens";

function setup(options: { classification?: WorkspaceClassification | Error; fetch?: typeof fetch; inviteToken?: string } = {}) {
  const log: string[] = [];
  const navigations: AppDestination[] = [];
  const persistent = memoryStore({ token: "old-token", userId: "u1", orgId: "org-1", orgSwitching: "{}", theme: "dark" });
  const perSession = memoryStore({ checkoutSessionId: "cs", checkoutPlanId: "cp" });
  const record = (name: string) => () => void log.push(name);
  const ops = createSessionOperations({
    effects: { resetChannelStore: record("resetAll"), resetBoardStore: record("resetBoards"), disconnectRealtime: record("disconnect") },
    root: {
      setTransitioning: (on) => void log.push(`transitioning:${on}`),
      setToken: (token) => void log.push(`token:${token}`),
      closeThreadPanel: record("closeThread"),
      clearComposer: record("clearComposer"),
      clearInvitationPrompt: record("clearPrompt"),
      closeDialogs: record("closeDialogs"),
      clearWorkspaceAddress: record("clearAddress"),
    },
    stores: { persistent, perSession },
    navigate: (destination) => void navigations.push(destination),
    classifyWorkspace: async (orgId) => {
      log.push(`classify:${orgId}`);
      if (options.classification instanceof Error) throw options.classification;
      return options.classification ?? "workspace";
    },
    inviteToken: () => options.inviteToken,
    fetch: options.fetch ?? (vi.fn(async () => new Response(null, { status: 204 })) as unknown as typeof fetch),
  });
  return { ops, log, navigations, persistent, perSession };
}

describe("session transition", () => {
  it.each<[WorkspaceClassification, string | null, AppDestination["to"]]>([
    ["workspace", "org-2", "/"],
    ["billing", "org-2", "/select-plan"],
    ["no-org", null, "/onboarding/no-org"],
  ])("classified %s (workspace %s) → %s, replacing the entry", async (classification, orgId, to) => {
    const { ops, log, navigations, persistent } = setup({ classification });
    await ops.runSessionTransition("new-token", orgId);
    expect(log[0]).toBe("transitioning:true");
    expect(log.indexOf("resetAll")).toBeLessThan(log.indexOf("token:new-token"));
    expect(log).toEqual(expect.arrayContaining(["resetBoards", "disconnect", "closeThread", "clearComposer", "clearPrompt", "closeDialogs", "clearAddress"]));
    expect(log.at(-1)).toBe("transitioning:false");
    expect(persistent.map.get("token")).toBe("new-token");
    expect(persistent.map.get("orgId")).toBe(orgId ?? undefined);
    expect(navigations).toEqual([{ to, search: {}, replace: true }]);
  });

  it("clears the transitioning mark when classification fails", async () => {
    const { ops, log } = setup({ classification: new Error("offline") });
    await expect(ops.runSessionTransition("new-token", "org-2")).rejects.toThrow("offline");
    expect(log.at(-1)).toBe("transitioning:false");
  });
});

describe("sign-out and session-invalid handling", () => {
  it("posts the logout as a keep-alive request, clears every session key and keeps the theme", async () => {
    const fetchMock = vi.fn(async () => new Response(null, { status: 204 }));
    const { ops, log, navigations, persistent, perSession } = setup({ fetch: fetchMock as unknown as typeof fetch });
    await ops.signOut({ inviteToken: "inv" });
    expect(fetchMock).toHaveBeenCalledWith(expect.stringMatching(/\/auth\/logout$/), expect.objectContaining({
      method: "POST",
      keepalive: true,
      headers: { Authorization: "Bearer old-token" },
    }));
    expect(log).toEqual(["resetAll", "resetBoards", "disconnect", "clearPrompt", "token:null"]);
    expect(Object.fromEntries(persistent.map)).toEqual({ theme: "dark" });
    expect(perSession.map.size).toBe(0);
    expect(navigations).toEqual([{ to: "/login", search: { inviteToken: "inv" } }]);
  });

  it("signs out locally when the logout request fails", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const { ops, persistent, navigations } = setup({ fetch: (async () => Promise.reject(new TypeError("Failed to fetch"))) as typeof fetch });
    await ops.signOut();
    expect(warn).toHaveBeenCalledWith("[MainApp] Logout request failed, clearing local session anyway:", expect.any(TypeError));
    expect(persistent.map.has("token")).toBe(false);
    expect(navigations).toEqual([{ to: "/login", search: { inviteToken: undefined } }]);
  });

  it.each([
    [{ inviteToken: "inv", redirectTo: "accept_invite_signup" }, { to: "/signup", search: { inviteToken: "inv", flow: "acceptInvite" }, replace: true }],
    [{ inviteToken: "  ", redirectTo: "accept_invite_signup" }, { to: "/login", search: { inviteToken: "  " } }],
  ])("sign-out %j → %j", async (options, destination) => {
    const { ops, navigations } = setup();
    await ops.signOut(options);
    expect(navigations).toEqual([destination]);
  });

  it("the session-invalid handling clears the session and returns to sign-in with the invitation", () => {
    const { ops, log, navigations, persistent } = setup({ inviteToken: "inv" });
    ops.handleSessionInvalid();
    expect(log).toEqual(["resetAll", "resetBoards", "disconnect", "clearPrompt", "token:null"]);
    expect(persistent.map.has("token")).toBe(false);
    expect(navigations).toEqual([{ to: "/login", search: { inviteToken: "inv" }, replace: true }]);
  });
});

describe("workspace access revoked", () => {
  const event = (orgId: string | null, replacementToken: string | null, replacementOrgId: string | null = null) => ({
    orgId,
    replacementToken,
    replacementOrgId,
  });
  it.each([
    ["another workspace than the open one", "org-1", event("org-2", "t"), { kind: "ignore" }],
    ["the open workspace, with a replacement", "org-1", event("org-1", "t", "org-9"), { kind: "transition", token: "t", orgId: "org-9" }],
    ["the open workspace, replacement without a workspace", "org-1", event("org-1", "t"), { kind: "transition", token: "t", orgId: null }],
    ["no open workspace", null, event("org-2", "t", "org-3"), { kind: "transition", token: "t", orgId: "org-3" }],
    ["the open workspace, no replacement token", "org-1", event("org-1", null), { kind: "session-invalid" }],
  ])("%s", (_name, active, revoked, expected) => {
    expect(revocationAction(active, revoked)).toEqual(expected);
  });
});
