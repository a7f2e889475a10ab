import { describe, expect, it } from "vitest";
import type { ProviderId } from "./providers";
import type { ResourceList } from "./records";
import {
  afterFetch,
  chooseBoard,
  editorReady,
  forNewRoute,
  forRoute,
  initialEditor,
  normalise,
  saveBody,
  savedResourceIds,
  toggleAllResources,
  toggleEvent,
  toggleList,
  toggleResource,
  type EditorState,
} from "./route-editor-state";
import type { RouteGroup } from "./routes";

const github: ResourceList = { provider: "github", items: ["1", "2", "3"].map((id) => ({ id, full_name: `o/${id}`, private: false })) };
const drive: ResourceList = {
  provider: "google_drive",
  items: ["1", "2", "3", "4", "5", "6"].map((n) => ({ id: `d${n}`, resourceKey: `k${n}`, name: `F${n}`, kind: "folder" })),
};
const calendars: ResourceList = { provider: "google_calendar", items: [{ id: "c1", summary: "Me", primary: true }] };
const trello: ResourceList = {
  provider: "trello",
  items: [
    { id: "b1", name: "Roadmap", lists: [{ id: "l1", name: "To do" }, { id: "l2", name: "Doing" }, { id: "l3", name: "Done" }] },
    { id: "b2", name: "Empty", lists: [] },
  ],
};

const group = (over: Partial<RouteGroup>): RouteGroup => ({
  id: "r",
  routeId: "r",
  isLegacy: false,
  channelId: "1",
  channelName: "general",
  resourceIds: [],
  resourceNames: [],
  events: ["push"],
  eventSummary: "push",
  canManage: true,
  subscriptions: [],
  ...over,
});

describe("selection after a fetch and for a new route", () => {
  it.each([
    ["github", github, ["1", "2", "3"]],
    ["google_drive", drive, []],
    ["google_calendar", calendars, []],
  ] as [ProviderId, ResourceList, string[]][])("%s selects %j", (provider, list, expected) => {
    expect(afterFetch(provider, initialEditor(provider), list).resources).toEqual(expected);
    expect(forNewRoute(provider, { ...initialEditor(provider), events: [] }, list)).toMatchObject({ resources: expected, events: initialEditor(provider).events });
  });

  it("Trello keeps the current board while it exists, else takes the first, with all lists", () => {
    const state = { ...initialEditor("trello"), trelloBoard: "b2", trelloLists: ["l1"] };
    expect(afterFetch("trello", state, trello)).toMatchObject({ trelloBoard: "b2", trelloLists: [] });
    expect(afterFetch("trello", { ...state, trelloBoard: "gone" }, trello)).toMatchObject({ trelloBoard: "b1" });
    expect(normalise("trello", { ...state, trelloBoard: "gone" }, trello).trelloBoard).toBe("b1");
  });

  it("an empty selection of an all-selecting provider is filled again", () => {
    expect(normalise("github", { ...initialEditor("github"), resources: [] }, github).resources).toEqual(["1", "2", "3"]);
    expect(normalise("google_calendar", initialEditor("google_calendar"), calendars).resources).toEqual([]);
  });
});

describe("editing a route", () => {
  it("maps Drive resource ids to keys, and takes a Trello route's lists and a Vercel route's target from the route", () => {
    expect(forRoute("google_drive", initialEditor("google_drive"), group({ resourceIds: ["d2", "d9", "d1"] }), drive).resources).toEqual(["k2", "k1"]);
    const trelloRoute = group({ resourceIds: ["b1"], subscriptions: [{ id: "s", channelId: "1", externalResourceId: "b1", externalResourceName: "", events: [], canManage: true, listIds: ["l2"] }] });
    expect(forRoute("trello", initialEditor("trello"), trelloRoute, trello)).toMatchObject({ trelloBoard: "b1", trelloLists: ["l2"] });
    const vercelRoute = group({ resourceIds: ["p"], subscriptions: [{ id: "s", channelId: "1", externalResourceId: "p", externalResourceName: "", events: [], canManage: true, target: "preview" }] });
    expect(forRoute("vercel", initialEditor("vercel"), vercelRoute, undefined)).toMatchObject({ resources: ["p"], vercelTarget: "preview" });
    const oldVercel = group({ resourceIds: ["p"], subscriptions: [] });
    expect(forRoute("vercel", { ...initialEditor("vercel"), vercelTarget: "production" }, oldVercel, undefined).vercelTarget).toBe("production");
  });
});

describe("pickers", () => {
  it("refuses a sixth Drive folder, and a route holding more than five cannot be saved until reduced", () => {
    let state: EditorState = initialEditor("google_drive");
    for (const key of ["k1", "k2", "k3", "k4", "k5", "k6"]) state = toggleResource("google_drive", state, key);
    expect(state.resources).toEqual(["k1", "k2", "k3", "k4", "k5"]);
    const opened = forRoute("google_drive", initialEditor("google_drive"), group({ resourceIds: ["d1", "d2", "d3", "d4", "d5", "d6"] }), drive);
    expect(editorReady("google_drive", opened)).toBe(false);
    expect(editorReady("google_drive", toggleResource("google_drive", opened, "k6"))).toBe(true);
  });

  it("All selects everything, then nothing", () => {
    const none = { ...initialEditor("github"), resources: ["2"] };
    const all = toggleAllResources(none, github);
    expect(all.resources).toEqual(["1", "2", "3"]);
    expect(toggleAllResources(all, github).resources).toEqual([]);
  });

  it("the last selected event stays selected", () => {
    const one = { ...initialEditor("github"), events: ["issues"] };
    expect(toggleEvent(one, "issues").events).toEqual(["issues"]);
    expect(toggleEvent(one, "push").events).toEqual(["issues", "push"]);
  });

  it.each([
    ["unticking one list of all", [], "l2", ["l1", "l3"]],
    ["ticking the last missing list makes all lists", ["l1", "l3"], "l2", []],
    ["unticking a chosen list", ["l1", "l3"], "l3", ["l1"]],
  ])("Trello: %s", (_name, lists, click, expected) => {
    const board = { id: "b1", name: "Roadmap", lists: [{ id: "l1", name: "To do" }, { id: "l2", name: "Doing" }, { id: "l3", name: "Done" }] };
    expect(toggleList({ ...initialEditor("trello"), trelloBoard: "b1", trelloLists: lists }, board, click).trelloLists).toEqual(expected);
  });
});

describe("save body", () => {
  const target = { installationId: "i", channelId: "1", routeId: null };
  it.each([
    ["github", { resources: ["2", "1"] }, { repositoryIds: ["2", "1"] }],
    ["google_drive", { resources: ["k3"] }, { resourceKeys: ["k3"] }],
    ["google_calendar", { resources: ["c1"] }, { calendarIds: ["c1"] }],
    ["vercel", { resources: ["p"], vercelTarget: "preview" }, { projectIds: ["p"], target: "preview" }],
    ["railway", { resources: ["p"] }, { projectIds: ["p"] }],
    ["trello", { trelloBoard: "b1", trelloLists: [] }, { boardId: "b1", listIds: [] }],
  ] as [ProviderId, Partial<EditorState>, Record<string, unknown>][])("%s", (provider, state, expected) => {
    const body = saveBody(provider, { ...initialEditor(provider), ...state }, target);
    expect(body).toEqual({ installationId: "i", channelId: "1", events: initialEditor(provider).events, ...expected });
    expect(body).not.toHaveProperty("routeId");
  });

  it("names the edited route, and reports the saved resources as subscriptions name them", () => {
    expect(saveBody("github", initialEditor("github"), { ...target, routeId: "r9" }).routeId).toBe("r9");
    expect(savedResourceIds("google_drive", { ...initialEditor("google_drive"), resources: ["k2"] }, drive)).toEqual(["d2"]);
    expect(savedResourceIds("trello", chooseBoard(initialEditor("trello"), "b2"), trello)).toEqual(["b2"]);
  });
});
