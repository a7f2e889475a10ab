// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { DeepLinkRouter, deepLinkStep, listenForDeepLinks, readDeepLink, type DeepLinkDestination } from "./deep-link";
import { installBridge } from "./testing/fake-bridge";

afterEach(() => {
  delete window.__ORBISK_INTERNALS__;
  vi.restoreAllMocks();
});

describe("readDeepLink", () => {
  it.each([
    [{ kind: "invite", token: "abc-DEF_1.2~3" }, { kind: "invite", token: "abc-DEF_1.2~3" }],
    [{ kind: "channel", workspaceId: "12", channelId: "c_9" }, { kind: "channel", workspaceId: "12", channelId: "c_9" }],
    [{ kind: "app-return", query: "code=a%2Fb&state=s", fragment: "" }, { kind: "app-return", query: "code=a%2Fb&state=s", fragment: "" }],
    [{ kind: "app-return", query: "trelloState=s", fragment: "token=t" }, { kind: "app-return", query: "trelloState=s", fragment: "token=t" }],
  ])("accepts %j", (record, expected) => {
    expect(readDeepLink(record)).toEqual(expected);
  });

  it.each([
    ["no record", "orbisk://invite/abc"],
    ["null", null],
    ["unknown kind", { kind: "settings", token: "abc" }],
    ["empty token", { kind: "invite", token: "" }],
    ["dot-dot token", { kind: "invite", token: ".." }],
    ["token with a slash", { kind: "invite", token: "a/b" }],
    ["token with a question mark", { kind: "invite", token: "a?next=x" }],
    ["over-long token", { kind: "invite", token: "t".repeat(201) }],
    ["numeric token", { kind: "invite", token: 12 }],
    ["channel without workspace", { kind: "channel", channelId: "1" }],
    ["channel id with a dot", { kind: "channel", workspaceId: "1", channelId: "a.b" }],
    ["over-long id", { kind: "channel", workspaceId: "1".repeat(65), channelId: "2" }],
    ["consent return without parameters", { kind: "app-return", query: "", fragment: "" }],
    ["consent return with markup", { kind: "app-return", query: "code=<script>", fragment: "" }],
    ["consent return without a fragment field", { kind: "app-return", query: "code=1" }],
    ["over-long consent return", { kind: "app-return", query: "c".repeat(2049), fragment: "" }],
  ])("refuses %s", (_what, record) => {
    expect(readDeepLink(record)).toBeNull();
  });
});

describe("deepLinkStep", () => {
  it.each([
    ["an invitation opens the invitation flow", { kind: "invite", token: "tok" } as const, "1", { navigate: { to: "/", search: { inviteToken: "tok" } } }],
    [
      "a channel of the open workspace opens at once",
      { kind: "channel", workspaceId: "1", channelId: "7" } as const,
      "1",
      { navigate: { to: "/", search: { channelId: "7" }, replace: true } },
    ],
    ["a channel of another workspace switches first", { kind: "channel", workspaceId: "2", channelId: "7" } as const, "1", { switchTo: "2", channelId: "7" }],
    ["without an open workspace it switches", { kind: "channel", workspaceId: "2", channelId: "7" } as const, null, { switchTo: "2", channelId: "7" }],
  ])("%s", (_what, link, active, expected) => {
    expect(deepLinkStep(link, active)).toEqual(expected);
  });
});

function setup() {
  const navigated: DeepLinkDestination[] = [];
  const router = new DeepLinkRouter({ navigate: (destination) => navigated.push(destination) });
  return { navigated, router };
}

describe("DeepLinkRouter", () => {
  it("holds a channel link until the workspace shell shows, then switches to its workspace", () => {
    const { navigated, router } = setup();
    router.open({ kind: "channel", workspaceId: "2", channelId: "7" });
    expect(navigated).toEqual([{ to: "/", search: {} }]);

    const switchTo = vi.fn(async () => true);
    router.setSwitcher({ activeWorkspaceId: "1", switchTo });
    expect(switchTo).toHaveBeenCalledWith("2", "7");
    // Only once: showing the shell again does not replay the link.
    router.setSwitcher({ activeWorkspaceId: "2", switchTo });
    expect(switchTo).toHaveBeenCalledTimes(1);
  });

  it("hands a consent return over and opens the Apps view, signed in or not", () => {
    const returns: [string, string][] = [];
    const navigated: DeepLinkDestination[] = [];
    const router = new DeepLinkRouter({ navigate: (d) => navigated.push(d), providerReturn: (q, f) => returns.push([q, f]) });
    router.open({ kind: "app-return", query: "trelloState=s", fragment: "token=t" });
    expect(returns).toEqual([["trelloState=s", "token=t"]]);
    expect(navigated).toEqual([{ to: "/", search: { view: "apps" } }]);
  });

  it("ignores a record it does not know, with one line", () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const { navigated, router } = setup();
    router.open({ kind: "invite", token: "../../etc" });
    expect(navigated).toEqual([]);
    expect(warn).toHaveBeenCalledTimes(1);
  });
});

describe("listenForDeepLinks", () => {
  it("routes each event the host sends and stops on request", async () => {
    const bridge = installBridge({ "event/listen": () => 41, "event/unlisten": () => null });
    const { navigated, router } = setup();
    const stop = listenForDeepLinks(router);
    const listen = bridge.calls.find((call) => call.operation === "event/listen");
    expect(listen?.args).toMatchObject({ event: "deep-link" });
    const callback = bridge.callbacks.get(listen?.args.handler as number);
    callback?.({ event: "deep-link", id: 41, payload: { kind: "invite", token: "abc" } });
    expect(navigated).toEqual([{ to: "/", search: { inviteToken: "abc" } }]);

    stop();
    await vi.waitFor(() => expect(bridge.calls.map((call) => call.operation)).toContain("event/unlisten"));
    expect(bridge.calls.find((call) => call.operation === "event/unlisten")?.args).toEqual({ event: "deep-link", eventId: 41 });
    expect(bridge.callbacks.has(listen?.args.handler as number)).toBe(false);
  });
});
