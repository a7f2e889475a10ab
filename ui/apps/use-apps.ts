/**
 * The Apps view's state and steps: loading the catalogue and connections,
 * starting and finishing provider connections, the route selection and the
 * editor's selections, saving and deleting routes, removing connections.
 * Nothing here outlives the view.
 */
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useSidebarData } from "../app/sidebar-data";
import { openExternal } from "../platform/open-external";
import { isDesktopHost } from "../platform/host";
import { OrbiskApiError } from "../service/errors";
import { errorMessage } from "../shared/error-message";
import { appsApi, type AppsApi } from "./apps-api";
import { PROVIDER_IDS, PROVIDERS, providerCopy, type ProviderId } from "./providers";
import { readProviderReturns, type ReturnStep } from "./provider-return";
import type { AppInstallation, CatalogApp, ResourceList } from "./records";
import { dropUsedParameters, onProviderReturn, returnAddress, waitingReturn } from "./return-inbox";
import * as editorRules from "./route-editor-state";
import type { EditorState } from "./route-editor-state";
import {
  connectionName,
  groupRoutes,
  NEW_ROUTE_ID,
  providerCounts,
  putFirst,
  routeAfterReload,
  routeAfterSave,
  selectedConnection,
  shownProvider,
  upsertInstallation,
  visibleChannels,
  withoutRoute,
  type RouteGroup,
} from "./routes";

export type AppsTab = "marketplace" | "installed";

type PerProvider<T> = Partial<Record<ProviderId, T>>;

function initialEditors(): Record<ProviderId, EditorState> {
  return Object.fromEntries(PROVIDER_IDS.map((p) => [p, editorRules.initialEditor(p)])) as Record<ProviderId, EditorState>;
}

function storedState(provider: ProviderId): string | null {
  try {
    return sessionStorage.getItem(PROVIDERS[provider].stateKey);
  } catch {
    return null;
  }
}

function forgetState(provider: ProviderId): void {
  try {
    sessionStorage.removeItem(PROVIDERS[provider].stateKey);
  } catch {
    // Without a per-session store there is nothing to forget.
  }
}

/** Returns being finished now, so a view that opens twice never completes one consent twice. */
const finishingReturns = new Set<string>();

export function useApps(api: AppsApi = appsApi) {
  const { token, channels, sessionInvalid } = useSidebarData();
  const [catalog, setCatalog] = useState<CatalogApp[]>([]);
  const [installations, setInstallations] = useState<AppInstallation[]>([]);
  const [tab, setTab] = useState<AppsTab>("marketplace");
  const [chosenProvider, setChosenProvider] = useState<ProviderId>("github");
  const [chosenConnection, setChosenConnection] = useState<PerProvider<string>>({});
  const [resources, setResources] = useState<Record<string, ResourceList>>({});
  const [routeSelection, setRouteSelection] = useState<string | null>(null);
  const [chosenChannel, setChosenChannel] = useState<string | null>(null);
  const [editors, setEditors] = useState(initialEditors);
  const [loading, setLoading] = useState(false);
  const [connecting, setConnecting] = useState<PerProvider<boolean>>({});
  const [finishing, setFinishing] = useState(false);
  const [saving, setSaving] = useState<PerProvider<boolean>>({});
  const [removing, setRemoving] = useState<string | null>(null);
  const [confirmRemove, setConfirmRemove] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [notice, setNotice] = useState<string | null>(null);

  const alive = useRef(true);
  const removed = useRef(new Set<string>());
  const fetching = useRef(new Set<string>());
  /** Connections finished in this view: a list that was requested before one of them was made still shows it. */
  const made = useRef(new Map<string, { installation: AppInstallation; at: number }>());
  const requests = useRef(0);
  const installationsRef = useRef(installations);
  const selectionRef = useRef(routeSelection);
  useEffect(() => {
    installationsRef.current = installations;
    selectionRef.current = routeSelection;
  });

  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  /** Shows a failure: a 401 ends the session and shows nothing. */
  const fail = useCallback(
    (caught: unknown, fallback: string) => {
      if (caught instanceof OrbiskApiError && caught.status === 401) {
        sessionInvalid();
        return;
      }
      if (alive.current) setError(errorMessage(caught, fallback));
    },
    [sessionInvalid],
  );

  const destinations = useMemo(() => visibleChannels(channels), [channels]);
  const channelId = chosenChannel ?? destinations[0]?.id ?? null;

  const provider: ProviderId = tab === "installed" ? shownProvider(installations, chosenProvider) : chosenProvider;
  if (provider !== chosenProvider) {
    // The Connections tab moved to a provider that is in use: the route selection belonged to the old one.
    setChosenProvider(provider);
    setRouteSelection(null);
  }

  const connection = selectedConnection(installations, provider, chosenConnection[provider]);
  const resourceList = connection ? resources[connection.id] : undefined;
  const editor = editorRules.normalise(provider, editors[provider], resourceList);
  const groups: RouteGroup[] = useMemo(() => (connection ? groupRoutes(connection, channels) : []), [connection, channels]);

  /** `list` plus the connections finished after it was requested (request number `asked`). */
  const withMade = (list: AppInstallation[], asked: number) =>
    [...made.current.values()].reduce(
      (all, { installation, at }) => (at > asked && !all.some((i) => i.id === installation.id) ? putFirst(all, installation) : all),
      list,
    );

  const load = useCallback(async () => {
    if (!token) {
      setCatalog([]);
      setInstallations([]);
      return;
    }
    setLoading(true);
    setError(null);
    const asked = ++requests.current;
    try {
      const [apps, list] = await Promise.all([api.listCatalog(token), api.listInstallations(token)]);
      if (!alive.current) return;
      setCatalog(apps);
      setInstallations(withMade(list, asked));
    } catch (caught) {
      fail(caught, "Failed to load apps");
    } finally {
      if (alive.current) setLoading(false);
    }
  }, [api, token, fail]);

  useEffect(() => {
    // eslint-disable-next-line react-hooks/set-state-in-effect -- opening the view and each new token load from the service
    void load();
  }, [load]);

  // The resources of a newly selected connection, fetched once and kept per connection.
  const connectionId = connection?.id ?? null;
  useEffect(() => {
    if (!token || !connectionId || resources[connectionId] || fetching.current.has(connectionId)) return;
    fetching.current.add(connectionId);
    const forProvider = provider;
    api
      .listResources(token, forProvider, connectionId)
      .then((list) => {
        if (!alive.current) return;
        setResources((cache) => ({ ...cache, [connectionId]: list }));
        setEditors((all) => ({ ...all, [forProvider]: editorRules.afterFetch(forProvider, all[forProvider], list) }));
      })
      .catch((caught: unknown) => {
        const gone = removed.current.has(connectionId) || !installationsRef.current.some((i) => i.id === connectionId);
        if (caught instanceof OrbiskApiError && caught.status === 404 && gone) return;
        fail(caught, PROVIDERS[forProvider].listFallbackError);
      })
      .finally(() => fetching.current.delete(connectionId));
  }, [api, token, connectionId, provider, resources, fail]);

  const updateEditor = useCallback(
    (change: (state: EditorState) => EditorState) => setEditors((all) => ({ ...all, [provider]: change(editorRules.normalise(provider, all[provider], resourceList)) })),
    [provider, resourceList],
  );

  // Finishing a connection when a consent page sent the user back.
  const finish = useCallback(async () => {
    const address = waitingReturn();
    if (!token || !address) return;
    const steps = readProviderReturns(address.query, address.fragment, storedState);
    for (const step of steps) void finishOne(step);

    async function finishOne(step: ReturnStep) {
      const name = PROVIDERS[step.provider].name;
      if (step.kind === "refused") {
        setError(step.message);
        forgetState(step.provider);
        dropUsedParameters(step.removeQuery, step.clearFragment);
        return;
      }
      if (!token) return;
      const key = `${step.provider}:${step.body.state ?? ""}`;
      if (finishingReturns.has(key)) return;
      finishingReturns.add(key);
      setFinishing(true);
      setError(null);
      try {
        const connection = await api.completeInstall(token, step.provider, step.body);
        if (!alive.current) return;
        forgetState(step.provider);
        made.current.set(connection.id, { installation: connection, at: ++requests.current });
        setInstallations((list) => putFirst(list, connection));
        setTab("installed");
        setChosenProvider(step.provider);
        setChosenConnection((chosen) => ({ ...chosen, [step.provider]: connection.id }));
        setRouteSelection(null);
        setNotice(providerCopy(step.provider).connectedNotice);
        dropUsedParameters(step.removeQuery, step.clearFragment);
      } catch (caught) {
        fail(caught, `Failed to complete ${name} connection`);
      } finally {
        finishingReturns.delete(key);
        if (alive.current) setFinishing(false);
      }
    }
  }, [api, token, fail]);

  useEffect(() => {
    void finish();
    return onProviderReturn(() => void finish());
  }, [finish]);

  const connect = useCallback(
    async (target: ProviderId) => {
      if (!token) return;
      setChosenProvider(target);
      setConnecting((flags) => ({ ...flags, [target]: true }));
      setError(null);
      try {
        const start = await api.createInstallUrl(token, target, returnAddress());
        sessionStorage.setItem(PROVIDERS[target].stateKey, start.state);
        if (isDesktopHost()) {
          // The consent page opens in the user's browser; its return comes back as a desktop link.
          await openExternal(start.installUrl);
          if (alive.current) setConnecting((flags) => ({ ...flags, [target]: false }));
        } else {
          window.location.assign(start.installUrl);
        }
      } catch (caught) {
        fail(caught, `Failed to start ${PROVIDERS[target].name} connection`);
        if (alive.current) setConnecting((flags) => ({ ...flags, [target]: false }));
      }
    },
    [api, token, fail],
  );

  const chooseConnection = useCallback(
    (target: ProviderId, installationId: string) => {
      setChosenProvider(target);
      setChosenConnection((chosen) => ({ ...chosen, [target]: installationId }));
      setRouteSelection(null);
      const cached = resources[installationId];
      if (cached) setEditors((all) => ({ ...all, [target]: editorRules.onChooseConnection(target, all[target], cached) }));
    },
    [resources],
  );

  const chooseProvider = useCallback((target: ProviderId) => {
    setChosenProvider(target);
    setRouteSelection(null);
  }, []);

  const selectRoute = useCallback(
    (group: RouteGroup) => {
      if (group.isLegacy) {
        setRouteSelection(null);
        setNotice("This legacy subscription can be removed. Create a new route to change its settings.");
        return;
      }
      setRouteSelection(group.id);
      setNotice(null);
      setChosenChannel(group.channelId);
      updateEditor((state) => editorRules.forRoute(provider, state, group, resourceList));
    },
    [provider, resourceList, updateEditor],
  );

  const newRoute = useCallback(() => {
    setError(null);
    setNotice(null);
    setRouteSelection(NEW_ROUTE_ID);
    setChosenChannel((current) => current ?? destinations[0]?.id ?? null);
    updateEditor((state) => editorRules.forNewRoute(provider, state, resourceList));
  }, [destinations, provider, resourceList, updateEditor]);

  const deleteRoute = useCallback(
    async (group: RouteGroup) => {
      if (!token) return;
      const name = PROVIDERS[provider].name;
      setError(null);
      setNotice(null);
      if (selectionRef.current === group.id) setRouteSelection(null);
      try {
        if (group.routeId) await api.deleteRoute(token, provider, group.routeId);
        else await Promise.all(group.subscriptions.map((s) => api.deleteSubscription(token, provider, s.id)));
        if (!alive.current) return;
        setInstallations((list) => withoutRoute(list, group));
        setNotice(`${name} route removed.`);
      } catch (caught) {
        fail(caught, `Failed to remove ${name} route`);
      }
    },
    [api, token, provider, fail],
  );

  const canSave =
    Boolean(token) && connection?.canManage === true && channelId !== null && !saving[provider] && editorRules.editorReady(provider, editor);

  const save = useCallback(async () => {
    if (!token || !connection || !channelId || !canSave) return;
    const target = provider;
    const before = connection.subscriptions.flatMap((s) => (s.routeId ? [s.routeId] : []));
    const editedRouteId = routeSelection && routeSelection !== NEW_ROUTE_ID ? routeSelection : null;
    const saved = {
      channelId,
      resources: editorRules.savedResourceIds(target, editor, resourceList),
      editedRouteId,
      routeIdsBefore: before,
    };
    setSaving((flags) => ({ ...flags, [target]: true }));
    setError(null);
    setNotice(null);
    try {
      const body = editorRules.saveBody(target, editor, { installationId: connection.id, channelId, routeId: editedRouteId });
      const answer = await api.saveSubscriptions(token, target, body);
      if (!alive.current) return;
      const chosen = routeAfterSave(answer, saved);
      setInstallations((list) => upsertInstallation(list, answer));
      setRouteSelection(chosen);
      setNotice(PROVIDERS[target].savedNotice);
      const preferred = editedRouteId ?? chosen;
      // The list again in the background; its failures are not reported.
      api
        .listInstallations(token)
        .then((fresh) => {
          if (!alive.current) return;
          setInstallations(fresh);
          const next = routeAfterReload(
            fresh.find((i) => i.id === answer.id),
            saved,
            preferred,
            selectionRef.current,
          );
          if (next !== null) setRouteSelection(next);
        })
        .catch(() => {});
    } catch (caught) {
      fail(caught, `Failed to save ${PROVIDERS[target].name} route`);
    } finally {
      if (alive.current) setSaving((flags) => ({ ...flags, [target]: false }));
    }
  }, [api, token, connection, channelId, canSave, provider, routeSelection, editor, resourceList, fail]);

  const removeConnection = useCallback(
    async (installationId: string) => {
      if (!token) return;
      const target = installationsRef.current.find((i) => i.id === installationId);
      const name = target ? PROVIDERS[target.provider].name : "app";
      setRemoving(installationId);
      setError(null);
      setNotice(null);
      removed.current.add(installationId);
      try {
        try {
          await api.removeInstallation(token, installationId);
        } catch (caught) {
          if (!(caught instanceof OrbiskApiError && caught.status === 404)) throw caught;
        }
        if (!alive.current) return;
        made.current.delete(installationId);
        setInstallations((list) => list.filter((i) => i.id !== installationId));
        setResources((cache) => Object.fromEntries(Object.entries(cache).filter(([id]) => id !== installationId)));
        setChosenConnection((chosen) => Object.fromEntries(Object.entries(chosen).filter(([, id]) => id !== installationId)));
        setRouteSelection(null);
        setNotice(`${name} connection removed.`);
      } catch (caught) {
        removed.current.delete(installationId);
        fail(caught, `Failed to remove ${name} connection`);
      } finally {
        if (alive.current) {
          setRemoving(null);
          setConfirmRemove(null);
        }
      }
    },
    [api, token, fail],
  );

  const catalogFor = (target: ProviderId) => catalog.find((app) => app.provider === target);

  return {
    token,
    catalog,
    catalogFor,
    installations,
    tab,
    setTab,
    provider,
    chooseProvider,
    connection,
    connectionName,
    chooseConnection,
    resourceList,
    groups,
    routeSelection,
    selectRoute,
    newRoute,
    deleteRoute,
    destinations,
    channelId,
    setChannel: setChosenChannel,
    editor,
    updateEditor,
    canSave,
    saving: Boolean(saving[provider]),
    save,
    loading,
    load,
    connecting,
    connect,
    finishing,
    removing,
    confirmRemove,
    askRemove: setConfirmRemove,
    removeConnection,
    error,
    notice,
    counts: (target: ProviderId) => providerCounts(installations, target),
  };
}

export type AppsModel = ReturnType<typeof useApps>;
