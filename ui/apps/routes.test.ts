import { describe, expect, it } from "vitest";
import type { Channel } from "../shared/wire";
import type { AppInstallation, AppSubscription } from "./records";
import { readInstallations } from "./records";
import { groupRoutes, NEW_ROUTE_ID, providersInUse, routeAfterReload, routeAfterSave, selectedConnection, shownProvider, visibleChannels, withoutRoute } from "./routes";

const channel = (id: string, name: string, is_dm = false): Channel => ({ id, name, is_dm, is_public: true, org_id: "o", created_at: "" });
const channels = [channel("1", "general"), channel("2", "random"), channel("3", "Assistant"), channel("4", "sam", true)];

const sub = (id: string, routeId: string | undefined, channelId: string, resource: string, canManage = true, events = ["push"]): AppSubscription => ({
  id,
  ...(routeId ? { routeId } : {}),
  channelId,
  externalResourceId: resource,
  externalResourceName: `name-${resource}`,
  events,
  canManage,
});

const install = (id: string, provider: AppInstallation["provider"], subscriptions: AppSubscription[], canManage = true): AppInstallation => ({
  id,
  provider,
  canManage,
  subscriptions,
});

describe("groupRoutes", () => {
  it("groups by route id in first-subscription order, legacy per channel, Trello legacy per channel and resource", () => {
    const github = install("i1", "github", [
      sub("s1", "r1", "1", "a", true, ["push", "issues"]),
      sub("s2", undefined, "2", "b"),
      sub("s3", "r1", "1", "c", false),
      sub("s4", undefined, "2", "d"),
      sub("s5", undefined, "9", "e"),
    ]);
    expect(groupRoutes(github, channels).map((g) => [g.id, g.isLegacy, g.channelName, g.resourceIds, g.canManage, g.eventSummary])).toEqual([
      ["r1", false, "general", ["a", "c"], false, "2 events"],
      ["legacy:2", true, "random", ["b", "d"], true, "push"],
      ["legacy:9", true, "channel", ["e"], true, "push"],
    ]);
    const trello = install("i2", "trello", [sub("t1", undefined, "1", "b1"), sub("t2", undefined, "1", "b2"), sub("t3", undefined, "1", "b1")]);
    expect(groupRoutes(trello, channels).map((g) => [g.id, g.resourceIds])).toEqual([
      ["legacy:1:b1", ["b1", "b1"]],
      ["legacy:1:b2", ["b2"]],
    ]);
  });

  it("offers neither direct conversations nor the assistant channel as destinations", () => {
    expect(visibleChannels(channels).map((c) => c.name)).toEqual(["general", "random"]);
  });
});

describe("connections in use", () => {
  const list = [install("v1", "vercel", [sub("x", "r", "1", "p")], false), install("g1", "github", []), install("g2", "github", [])];
  it.each([
    ["github", undefined, "g1"],
    ["github", "g2", "g2"],
    ["github", "gone", "g1"],
    ["vercel", undefined, null],
  ] as const)("%s chosen %s selects %s", (provider, chosen, expected) => {
    expect(selectedConnection(list, provider, chosen)?.id ?? null).toBe(expected);
  });
  it("lists providers with a connection or a visible route and falls back to the first of them", () => {
    expect(providersInUse(list)).toEqual(["github", "vercel"]);
    expect(shownProvider(list, "trello")).toBe("github");
    expect(shownProvider(list, "vercel")).toBe("vercel");
    expect(shownProvider([], "railway")).toBe("railway");
  });
});

describe("route selection after a save", () => {
  const save = { channelId: "1", resources: ["a"], editedRouteId: null, routeIdsBefore: ["old"] };
  const saved = install("i", "github", [sub("s1", "old", "1", "a"), sub("s2", "new", "1", "a"), sub("s3", "other", "2", "a")]);
  it.each([
    ["a new route beside an older one on the same channel and resource", save, "new"],
    ["the edited route", { ...save, editedRouteId: "old" }, "old"],
    ["the first match when nothing is new", { ...save, routeIdsBefore: ["old", "new"] }, "old"],
    ["none when nothing matches", { ...save, channelId: "7" }, null],
  ])("%s", (_name, input, expected) => {
    expect(routeAfterSave(saved, input)).toBe(expected);
  });
  it.each([
    [null, "new"],
    [NEW_ROUTE_ID, "new"],
    ["new", "new"],
    ["old", null],
  ])("the reload selects while the selection is %s", (current, expected) => {
    expect(routeAfterReload(saved, save, "new", current)).toBe(expected);
  });
});

describe("records", () => {
  it("drops unknown providers and incomplete subscriptions and keeps Trello lists and the Vercel target", () => {
    const list = readInstallations({
      installations: [
        { id: "a", provider: "slack", canManage: true, subscriptions: [] },
        {
          id: 5,
          provider: "trello",
          canManage: true,
          subscriptions: [
            { id: "s", routeId: "r", channelId: 1, externalResourceId: "b", externalResourceName: "B", events: ["card_moved"], canManage: true, listIds: ["l1"] },
            { id: "t", channelId: 1, events: [] },
          ],
        },
        { id: "v", provider: "vercel", subscriptions: [{ id: "s", channelId: "1", externalResourceId: "p", events: [], canManage: true, target: "preview" }] },
      ],
    });
    expect(list.map((i) => [i.id, i.provider, i.canManage, i.subscriptions.length])).toEqual([
      ["5", "trello", true, 1],
      ["v", "vercel", false, 1],
    ]);
    expect(list[0]?.subscriptions[0]?.listIds).toEqual(["l1"]);
    expect(list[1]?.subscriptions[0]?.target).toBe("preview");
  });

  it("removes a route by id, and a legacy group by its subscriptions", () => {
    const list = [install("i", "github", [sub("s1", "r", "1", "a"), sub("s2", undefined, "1", "b"), sub("s3", undefined, "2", "c")])];
    const [byRoute, legacy] = groupRoutes(list[0] as AppInstallation, channels);
    if (!byRoute || !legacy) throw new Error("expected a route and a legacy group");
    expect(withoutRoute(list, byRoute)[0]?.subscriptions.map((s) => s.id)).toEqual(["s2", "s3"]);
    expect(withoutRoute(list, legacy)[0]?.subscriptions.map((s) => s.id)).toEqual(["s1", "s3"]);
  });
});
