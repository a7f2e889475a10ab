/**
 * Routes as the user edits them: the subscriptions of one connection grouped
 * by route id, the read-only rows of routes seen through channels, the
 * destinations offered, and which route to select after a save. Pure.
 */
import type { Channel } from "../shared/wire";
import type { AppInstallation, AppSubscription } from "./records";
import { PROVIDER_IDS, PROVIDERS, type ProviderId } from "./providers";

export const NEW_ROUTE_ID = "__new_route__";

export interface RouteGroup {
  id: string;
  routeId?: string;
  isLegacy: boolean;
  channelId: string;
  channelName: string;
  resourceIds: string[];
  resourceNames: string[];
  events: string[];
  eventSummary: string;
  canManage: boolean;
  subscriptions: AppSubscription[];
}

export interface VisibleRoute {
  id: string;
  provider: ProviderId;
  appName: string;
  channelName: string;
  resourceName: string;
  eventSummary: string;
  canManage: boolean;
}

/** The destinations offered: channels that are not direct conversations, without the assistant's. */
export function visibleChannels(channels: readonly Channel[]): Channel[] {
  return channels.filter((channel) => !channel.is_dm && channel.name.toLowerCase() !== "assistant");
}

export function channelNameOf(channels: readonly Channel[], channelId: string): string {
  return visibleChannels(channels).find((channel) => channel.id === channelId)?.name ?? "channel";
}

export function eventSummary(events: readonly string[]): string {
  if (events.length === 0) return "No events";
  if (events.length === 1) return events[0] ?? "";
  return `${events.length} events`;
}

export function resourceSummary(names: readonly string[]): string {
  if (names.length === 0) return "No resources";
  if (names.length === 1) return names[0] ?? "";
  return `${names.length} resources`;
}

function groupKey(provider: ProviderId, subscription: AppSubscription): string {
  if (subscription.routeId) return subscription.routeId;
  if (provider === "trello") return `legacy:${subscription.channelId}:${subscription.externalResourceId}`;
  return `legacy:${subscription.channelId}`;
}

/** The routes of one connection, in the order of their first subscription. */
export function groupRoutes(installation: AppInstallation, channels: readonly Channel[]): RouteGroup[] {
  const groups = new Map<string, RouteGroup>();
  for (const subscription of installation.subscriptions) {
    const key = groupKey(installation.provider, subscription);
    const group = groups.get(key);
    if (group) {
      group.resourceIds.push(subscription.externalResourceId);
      group.resourceNames.push(subscription.externalResourceName);
      group.canManage = group.canManage && subscription.canManage;
      group.subscriptions.push(subscription);
      continue;
    }
    groups.set(key, {
      id: key,
      ...(subscription.routeId ? { routeId: subscription.routeId } : {}),
      isLegacy: !subscription.routeId,
      channelId: subscription.channelId,
      channelName: channelNameOf(channels, subscription.channelId),
      resourceIds: [subscription.externalResourceId],
      resourceNames: [subscription.externalResourceName],
      events: [...subscription.events],
      eventSummary: eventSummary(subscription.events),
      canManage: subscription.canManage,
      subscriptions: [subscription],
    });
  }
  return [...groups.values()];
}

/** The display name of a connection. */
export function connectionName(installation: AppInstallation): string {
  return installation.externalAccountLogin ?? `${PROVIDERS[installation.provider].name} connection`;
}

/** One read-only row per subscription of every connection of `provider`. */
export function visibleRoutes(installations: readonly AppInstallation[], provider: ProviderId, channels: readonly Channel[]): VisibleRoute[] {
  return installations
    .filter((installation) => installation.provider === provider)
    .flatMap((installation) =>
      installation.subscriptions.map((subscription) => ({
        id: subscription.id,
        provider,
        appName: connectionName(installation),
        channelName: channelNameOf(channels, subscription.channelId),
        resourceName: subscription.externalResourceName,
        eventSummary: eventSummary(subscription.events),
        canManage: subscription.canManage,
      })),
    );
}

export interface ProviderCounts {
  connections: number;
  manageable: AppInstallation[];
  visibleRoutes: number;
}

export function providerCounts(installations: readonly AppInstallation[], provider: ProviderId): ProviderCounts {
  const own = installations.filter((installation) => installation.provider === provider);
  return {
    connections: own.length,
    manageable: own.filter((installation) => installation.canManage),
    visibleRoutes: own.reduce((sum, installation) => sum + installation.subscriptions.length, 0),
  };
}

/** Providers that have a connection or a visible route, in the fixed order. */
export function providersInUse(installations: readonly AppInstallation[]): ProviderId[] {
  return PROVIDER_IDS.filter((provider) => {
    const counts = providerCounts(installations, provider);
    return counts.connections > 0 || counts.visibleRoutes > 0;
  });
}

/** The chosen connection while it is still manageable, else the first manageable one, else none. */
export function selectedConnection(installations: readonly AppInstallation[], provider: ProviderId, chosenId: string | undefined): AppInstallation | null {
  const manageable = providerCounts(installations, provider).manageable;
  return manageable.find((installation) => installation.id === chosenId) ?? manageable[0] ?? null;
}

/** The provider the Connections tab shows: the chosen one while it is in use, else the first in use. */
export function shownProvider(installations: readonly AppInstallation[], chosen: ProviderId): ProviderId {
  const inUse = providersInUse(installations);
  if (inUse.length === 0 || inUse.includes(chosen)) return chosen;
  return inUse[0] ?? chosen;
}

/** Route ids of `installation` in `channelId` whose resource is one of `resources`, in order, once each. */
export function matchingRouteIds(installation: AppInstallation, channelId: string, resources: readonly string[]): string[] {
  const ids: string[] = [];
  for (const subscription of installation.subscriptions) {
    if (!subscription.routeId || subscription.channelId !== channelId) continue;
    if (!resources.includes(subscription.externalResourceId)) continue;
    if (!ids.includes(subscription.routeId)) ids.push(subscription.routeId);
  }
  return ids;
}

export interface SavedRoute {
  channelId: string;
  /** The saved resources as subscriptions name them (Google Drive: resource ids; Trello: the board id). */
  resources: readonly string[];
  editedRouteId: string | null;
  routeIdsBefore: readonly string[];
}

/** The route to select once the service answered a save: the edited one, else a new one, else the first match. */
export function routeAfterSave(saved: AppInstallation, save: SavedRoute): string | null {
  const candidates = matchingRouteIds(saved, save.channelId, save.resources);
  if (save.editedRouteId && candidates.includes(save.editedRouteId)) return save.editedRouteId;
  return candidates.find((id) => !save.routeIdsBefore.includes(id)) ?? candidates[0] ?? null;
}

/**
 * The route to select once the background reload after a save answered, or
 * null to leave the selection alone: the preferred route when it is still
 * there, else the first match, applied only while the selection is none, the
 * draft or the preferred route.
 */
export function routeAfterReload(fresh: AppInstallation | undefined, save: SavedRoute, preferred: string | null, current: string | null): string | null {
  if (!fresh) return null;
  const candidates = matchingRouteIds(fresh, save.channelId, save.resources);
  const chosen = preferred && candidates.includes(preferred) ? preferred : (candidates[0] ?? null);
  if (chosen === null) return null;
  if (current === null || current === NEW_ROUTE_ID || current === preferred) return chosen;
  return null;
}

/** The list with `installation` in place of the entry with its id, or first when new. */
export function upsertInstallation(list: readonly AppInstallation[], installation: AppInstallation): AppInstallation[] {
  const index = list.findIndex((entry) => entry.id === installation.id);
  if (index < 0) return [installation, ...list];
  return list.map((entry, i) => (i === index ? installation : entry));
}

/** The list with `installation` first and any older entry of the same id dropped. */
export function putFirst(list: readonly AppInstallation[], installation: AppInstallation): AppInstallation[] {
  return [installation, ...list.filter((entry) => entry.id !== installation.id)];
}

/** Every connection without the subscriptions a route deletion removed. */
export function withoutRoute(list: readonly AppInstallation[], group: RouteGroup): AppInstallation[] {
  const ids = new Set(group.subscriptions.map((s) => s.id));
  return list.map((installation) => ({
    ...installation,
    subscriptions: installation.subscriptions.filter((s) => (group.routeId ? s.routeId !== group.routeId : !ids.has(s.id))),
  }));
}
