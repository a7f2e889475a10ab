/**
 * The records of the app endpoints, read from untrusted JSON at the boundary:
 * a record missing a field it cannot do without is dropped, and a provider id
 * outside the known six is ignored.
 */
import { idText, isRecord, textOrNull, type JsonRecord } from "../shared/values";
import { isProviderId, type ProviderId } from "./providers";

export interface CatalogApp {
  provider: ProviderId;
  description?: string;
  configured: boolean;
}

export interface AppSubscription {
  id: string;
  /** Absent for a legacy subscription. */
  routeId?: string;
  channelId: string;
  externalResourceId: string;
  externalResourceName: string;
  events: string[];
  canManage: boolean;
  /** Trello: the lists the route listens to; empty means every list of the board. */
  listIds?: string[];
  /** Vercel: the deployment target the route listens to. */
  target?: string;
}

export interface AppInstallation {
  id: string;
  provider: ProviderId;
  externalAccountLogin?: string;
  canManage: boolean;
  subscriptions: AppSubscription[];
}

export interface GitHubRepository {
  id: string;
  full_name: string;
  private: boolean;
}
export interface DriveResource {
  id: string;
  resourceKey: string;
  name: string;
  kind: string;
}
export interface GoogleCalendar {
  id: string;
  summary: string;
  primary: boolean;
}
export interface VercelProject {
  id: string;
  name: string;
  teamName?: string;
}
export interface RailwayProject {
  id: string;
  name: string;
  workspaceName?: string;
}
export interface TrelloList {
  id: string;
  name: string;
}
export interface TrelloBoard {
  id: string;
  name: string;
  lists: TrelloList[];
}

/** The resources one connection offers, tagged with their provider. */
export type ResourceList =
  | { provider: "github"; items: GitHubRepository[] }
  | { provider: "google_drive"; items: DriveResource[] }
  | { provider: "google_calendar"; items: GoogleCalendar[] }
  | { provider: "vercel"; items: VercelProject[] }
  | { provider: "railway"; items: RailwayProject[] }
  | { provider: "trello"; items: TrelloBoard[] };

function readAll<T>(value: unknown, read: (item: JsonRecord) => T | null): T[] {
  if (!Array.isArray(value)) return [];
  const out: T[] = [];
  for (const item of value) {
    const record = isRecord(item) ? read(item) : null;
    if (record !== null) out.push(record);
  }
  return out;
}

function texts(value: unknown): string[] {
  return Array.isArray(value) ? value.flatMap((item) => (typeof item === "string" ? [item] : [])) : [];
}

function optionalText(value: unknown): string | undefined {
  return typeof value === "string" && value !== "" ? value : undefined;
}

export function readCatalog(answer: unknown): CatalogApp[] {
  return readAll(isRecord(answer) ? answer.apps : undefined, (item) => {
    if (!isProviderId(item.provider)) return null;
    const description = optionalText(item.description);
    return { provider: item.provider, configured: item.configured === true, ...(description ? { description } : {}) };
  });
}

export function readSubscription(item: JsonRecord): AppSubscription | null {
  const id = idText(item.id);
  const channelId = idText(item.channelId);
  const externalResourceId = idText(item.externalResourceId);
  if (!id || !channelId || externalResourceId === null) return null;
  const routeId = idText(item.routeId);
  const target = optionalText(item.target);
  return {
    id,
    ...(routeId ? { routeId } : {}),
    channelId,
    externalResourceId,
    externalResourceName: textOrNull(item.externalResourceName) ?? externalResourceId,
    events: texts(item.events),
    canManage: item.canManage === true,
    ...(Array.isArray(item.listIds) ? { listIds: item.listIds.flatMap((v) => idText(v) ?? []) } : {}),
    ...(target ? { target } : {}),
  };
}

export function readInstallation(value: unknown): AppInstallation | null {
  if (!isRecord(value)) return null;
  const id = idText(value.id);
  if (!id || !isProviderId(value.provider)) return null;
  const login = optionalText(value.externalAccountLogin);
  return {
    id,
    provider: value.provider,
    ...(login ? { externalAccountLogin: login } : {}),
    canManage: value.canManage === true,
    subscriptions: readAll(value.subscriptions, readSubscription),
  };
}

export function readInstallations(answer: unknown): AppInstallation[] {
  return readAll(isRecord(answer) ? answer.installations : undefined, readInstallation);
}

/** Reads one provider's resource list from its answer (under the provider's list key). */
export function readResources(provider: ProviderId, listValue: unknown): ResourceList {
  switch (provider) {
    case "github":
      return {
        provider,
        items: readAll(listValue, (r) => {
          const id = idText(r.id);
          const name = textOrNull(r.full_name);
          return id && name ? { id, full_name: name, private: r.private === true } : null;
        }),
      };
    case "google_drive":
      return {
        provider,
        items: readAll(listValue, (r) => {
          const id = idText(r.id);
          const resourceKey = idText(r.resourceKey);
          return id && resourceKey ? { id, resourceKey, name: textOrNull(r.name) ?? id, kind: textOrNull(r.kind) ?? "folder" } : null;
        }),
      };
    case "google_calendar":
      return {
        provider,
        items: readAll(listValue, (r) => {
          const id = idText(r.id);
          return id ? { id, summary: textOrNull(r.summary) ?? id, primary: r.primary === true } : null;
        }),
      };
    case "vercel":
      return {
        provider,
        items: readAll(listValue, (r) => {
          const id = idText(r.id);
          const teamName = optionalText(r.teamName);
          return id ? { id, name: textOrNull(r.name) ?? id, ...(teamName ? { teamName } : {}) } : null;
        }),
      };
    case "railway":
      return {
        provider,
        items: readAll(listValue, (r) => {
          const id = idText(r.id);
          const workspaceName = optionalText(r.workspaceName);
          return id ? { id, name: textOrNull(r.name) ?? id, ...(workspaceName ? { workspaceName } : {}) } : null;
        }),
      };
    case "trello":
      return {
        provider,
        items: readAll(listValue, (r) => {
          const id = idText(r.id);
          if (!id) return null;
          const lists = readAll(r.lists, (l) => {
            const listId = idText(l.id);
            return listId ? { id: listId, name: textOrNull(l.name) ?? listId } : null;
          });
          return { id, name: textOrNull(r.name) ?? id, lists };
        }),
      };
  }
}

/** The ids a route editor selects for "all resources" (Google Drive selects by `resourceKey`). */
export function resourceIds(list: ResourceList): string[] {
  if (list.provider === "google_drive") return list.items.map((item) => item.resourceKey);
  return list.items.map((item) => item.id);
}
