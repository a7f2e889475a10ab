/**
 * The route editor's selections per provider and their rules: what is
 * selected after a resource list arrives, for a new route and for an edited
 * route; the pickers' toggles and limits; when saving is allowed; and the
 * save request's body. Pure: the view keeps one `EditorState` per provider.
 */
import { PROVIDERS, type ProviderId, type VercelTarget } from "./providers";
import { resourceIds, type ResourceList, type TrelloBoard } from "./records";
import type { RouteGroup } from "./routes";

export interface EditorState {
  /** Selected resources in the order the user chose them (Google Drive: `resourceKey`s). Unused by Trello. */
  resources: string[];
  events: string[];
  trelloBoard: string | null;
  /** Trello lists; empty means every list of the board. */
  trelloLists: string[];
  vercelTarget: VercelTarget;
}

export function initialEditor(provider: ProviderId): EditorState {
  return { resources: [], events: allEvents(provider), trelloBoard: null, trelloLists: [], vercelTarget: "all" };
}

function allEvents(provider: ProviderId): string[] {
  return PROVIDERS[provider].events.map((event) => event.id);
}

/** Providers whose editor starts with every resource selected. */
function selectsAll(provider: ProviderId): boolean {
  return provider === "github" || provider === "vercel" || provider === "railway";
}

function boards(list: ResourceList | undefined): TrelloBoard[] {
  return list?.provider === "trello" ? list.items : [];
}

function defaultResources(provider: ProviderId, list: ResourceList | undefined): string[] {
  return selectsAll(provider) && list ? resourceIds(list) : [];
}

/** The selection once a connection's resources arrived from the service. */
export function afterFetch(provider: ProviderId, state: EditorState, list: ResourceList): EditorState {
  if (provider === "trello") {
    const all = boards(list);
    const board = all.find((b) => b.id === state.trelloBoard) ?? all[0];
    return { ...state, trelloBoard: board?.id ?? null, trelloLists: [] };
  }
  return { ...state, resources: defaultResources(provider, list) };
}

/** The selection when the user picks a connection whose resources are cached. */
export function onChooseConnection(provider: ProviderId, state: EditorState, list: ResourceList | undefined): EditorState {
  if (provider === "trello") return { ...state, trelloBoard: boards(list)[0]?.id ?? null, trelloLists: [] };
  return { ...state, resources: defaultResources(provider, list) };
}

/** The selection of a new route. The Vercel target stays as the selector shows it. */
export function forNewRoute(provider: ProviderId, state: EditorState, list: ResourceList | undefined): EditorState {
  const events = allEvents(provider);
  if (provider === "trello") return { ...state, trelloBoard: boards(list)[0]?.id ?? null, trelloLists: [], events };
  return { ...state, resources: defaultResources(provider, list), events };
}

/**
 * The selection of an existing route. A Trello route's lists and a Vercel
 * route's target come from the route when the service returned them, so a
 * re-save keeps them.
 */
export function forRoute(provider: ProviderId, state: EditorState, group: RouteGroup, list: ResourceList | undefined): EditorState {
  const events = [...group.events];
  const first = group.subscriptions[0];
  if (provider === "trello") {
    return { ...state, trelloBoard: group.resourceIds[0] ?? null, trelloLists: first?.listIds ? [...first.listIds] : state.trelloLists, events };
  }
  if (provider === "google_drive") {
    const items = list?.provider === "google_drive" ? list.items : [];
    const resources = group.resourceIds.flatMap((id) => items.find((item) => item.id === id)?.resourceKey ?? []);
    return { ...state, resources, events };
  }
  const next = { ...state, resources: [...group.resourceIds], events };
  if (provider === "vercel" && (first?.target === "all" || first?.target === "production" || first?.target === "preview")) {
    next.vercelTarget = first.target;
  }
  return next;
}

/** Keeps the selection sensible for the list shown: everything when nothing is selected, a board that exists. */
export function normalise(provider: ProviderId, state: EditorState, list: ResourceList | undefined): EditorState {
  if (!list) return state;
  if (provider === "trello") {
    const all = boards(list);
    if (all.length === 0 || all.some((b) => b.id === state.trelloBoard)) return state;
    return { ...state, trelloBoard: all[0]?.id ?? null, trelloLists: [] };
  }
  if (selectsAll(provider) && state.resources.length === 0 && list.items.length > 0) return { ...state, resources: resourceIds(list) };
  return state;
}

/** True when `id` may not be added because the provider's limit is reached. */
export function atLimit(provider: ProviderId, state: EditorState, id: string): boolean {
  const limit = PROVIDERS[provider].resourceLimit;
  return limit !== null && !state.resources.includes(id) && state.resources.length >= limit;
}

export function toggleResource(provider: ProviderId, state: EditorState, id: string): EditorState {
  if (state.resources.includes(id)) return { ...state, resources: state.resources.filter((r) => r !== id) };
  if (atLimit(provider, state, id)) return state;
  return { ...state, resources: [...state.resources, id] };
}

export function allSelected(state: EditorState, list: ResourceList | undefined): boolean {
  const ids = list ? resourceIds(list) : [];
  return ids.length > 0 && ids.every((id) => state.resources.includes(id));
}

/** The "All" checkbox: everything, or nothing when everything is selected. */
export function toggleAllResources(state: EditorState, list: ResourceList | undefined): EditorState {
  return { ...state, resources: allSelected(state, list) ? [] : list ? resourceIds(list) : [] };
}

/** Toggles an event; the last selected event stays. */
export function toggleEvent(state: EditorState, id: string): EditorState {
  if (state.events.includes(id)) {
    if (state.events.length === 1) return state;
    return { ...state, events: state.events.filter((e) => e !== id) };
  }
  return { ...state, events: [...state.events, id] };
}

export function chooseBoard(state: EditorState, boardId: string): EditorState {
  return { ...state, trelloBoard: boardId, trelloLists: [] };
}

/** Toggles one list of the board; all lists ticked is stored as the empty set. */
export function toggleList(state: EditorState, board: TrelloBoard, listId: string): EditorState {
  const all = board.lists.map((l) => l.id);
  const current = state.trelloLists.length === 0 ? all : state.trelloLists;
  const next = current.includes(listId) ? current.filter((id) => id !== listId) : [...current, listId];
  const everything = all.every((id) => next.includes(id));
  return { ...state, trelloLists: everything ? [] : next };
}

export function allLists(state: EditorState): EditorState {
  return { ...state, trelloLists: [] };
}

/** The provider's own conditions for saving (a connection, a channel and a token are checked by the view). */
export function editorReady(provider: ProviderId, state: EditorState): boolean {
  if (state.events.length === 0) return false;
  if (provider === "trello") return state.trelloBoard !== null;
  const limit = PROVIDERS[provider].resourceLimit;
  return state.resources.length >= 1 && (limit === null || state.resources.length <= limit);
}

export interface SaveTarget {
  installationId: string;
  channelId: string;
  /** The route being edited; null asks for a new route. */
  routeId: string | null;
}

export function saveBody(provider: ProviderId, state: EditorState, target: SaveTarget): Record<string, unknown> {
  const body: Record<string, unknown> = { installationId: target.installationId, channelId: target.channelId };
  if (target.routeId) body.routeId = target.routeId;
  switch (provider) {
    case "github":
      body.repositoryIds = [...state.resources];
      break;
    case "google_drive":
      body.resourceKeys = [...state.resources];
      break;
    case "google_calendar":
      body.calendarIds = [...state.resources];
      break;
    case "vercel":
      body.projectIds = [...state.resources];
      break;
    case "railway":
      body.projectIds = [...state.resources];
      break;
    case "trello":
      body.boardId = state.trelloBoard;
      body.listIds = [...state.trelloLists];
      break;
  }
  body.events = [...state.events];
  if (provider === "vercel") body.target = state.vercelTarget;
  return body;
}

/** The saved resources as the connection's subscriptions name them (Google Drive: ids; Trello: the board). */
export function savedResourceIds(provider: ProviderId, state: EditorState, list: ResourceList | undefined): string[] {
  if (provider === "trello") return state.trelloBoard ? [state.trelloBoard] : [];
  if (provider === "google_drive") {
    const items = list?.provider === "google_drive" ? list.items : [];
    return state.resources.flatMap((key) => items.find((item) => item.resourceKey === key)?.id ?? []);
  }
  return [...state.resources];
}
