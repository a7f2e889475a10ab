/**
 * The workspace loader of one app root. Given the session and the workspace
 * address it loads the channel list, members with presence, the workspace
 * list, the workspace name, the current user and pending invitations; keeps
 * the channel selection valid; opens and closes the real-time connection and
 * applies its channel-level events. Every load remembers the scope key it
 * started under and drops its answer when the session or workspace changed.
 *
 * The loader reacts to changes like an effect would: each trigger has a key
 * made of what it depends on, and runs when that key changes.
 */
import { createStore, type StoreApi } from "zustand/vanilla";
import type { ChatApiClient } from "../../messaging/chat-api/client";
import type { Channel, WireMessage } from "../../messaging/chat-api/wire";
import { selectLatestSeq, type ChannelStore } from "../../messaging/store/channel-store";
import { wireSequence } from "../../messaging/store/normalize";
import type { RealtimeConnection } from "../../realtime/connection";
import { idText, isRecord } from "../../realtime/frames";
import { ListenerSet } from "../../realtime/registry";
import { BASE_API_URL } from "../../service/endpoints";
import { getErrorStatus } from "../../service/errors";
import { createServiceRequests } from "../../service/request";
import { buildUrl } from "../../service/url";
import {
  applyNewMessage,
  applyReadMarks,
  applyUnread,
  directMessageChannels,
  fallbackChannel,
  latestSeqOfChannel,
  markReadInList,
  mergePresence,
  presenceQueryIds,
  raiseMark,
  regularChannels,
  type Presence,
  type ReadMarks,
} from "./channel-list";
import { loadWithRetry, StaleLoadError, statusRequest } from "./retry";

export interface OrgMember {
  id: string;
  presence: Presence;
  [field: string]: unknown;
}

export interface WorkspaceListEntry {
  id: string;
  name: string;
  role: string;
  [field: string]: unknown;
}

export interface CurrentUser {
  email: string;
  first_name: string;
  last_name: string;
  [field: string]: unknown;
}

export interface WorkspaceLoaderState {
  channels: Channel[];
  orgMembers: OrgMember[];
  userOrganizations: WorkspaceListEntry[];
  repairNeededOrganizations: unknown[];
  pendingInvitations: unknown[];
  hasLoadedOrganizations: boolean;
  hasLoadedPendingInvitations: boolean;
  hasLoadedChannels: boolean;
  channelLoadError: string | null;
  isRetryingWorkspaceLoad: boolean;
  currentOrgName: string;
  currentUser: CurrentUser | null;
  presence: Record<string, Presence>;
  reloadCounter: number;
  readMarks: ReadMarks;
}

/** What the app root hands the loader on every render. */
export interface LoaderInputs {
  token: string | null;
  userId: string | null;
  /** The token's workspace claim. */
  orgId: string | null;
  channelId: string | undefined;
  view: string | undefined;
  transitioning: boolean;
}

/** What the loader may do to the app root. */
export interface LoaderActions {
  selectChannel(channelId: string): void;
  goHome(): void;
  clearSelection(): void;
  closeThreadPanel(): void;
  handleSessionInvalid(): void;
}

type LoaderConnection = Pick<
  RealtimeConnection,
  "connect" | "disconnect" | "joinChannel" | "markChannelAsRead" | "subscribe" | "addReconnectListener"
>;

export interface WorkspaceLoaderDependencies {
  chatApi: Pick<ChatApiClient, "listChannels" | "queryPresence" | "createDirectMessage">;
  channelStore: ChannelStore;
  connection: LoaderConnection;
  workspaceBaseUrl?: string;
  askNotificationPermission?: () => Promise<void>;
  random?: () => number;
  sleep?: (ms: number) => Promise<void>;
  now?: () => number;
}

export const DEFAULT_ORG_NAME = "Orbisk";
export const CHANNEL_LOAD_ERROR = "We could not load this workspace right now.";

export const initialLoaderState = (): WorkspaceLoaderState => ({
  channels: [],
  orgMembers: [],
  userOrganizations: [],
  repairNeededOrganizations: [],
  pendingInvitations: [],
  hasLoadedOrganizations: false,
  hasLoadedPendingInvitations: false,
  hasLoadedChannels: false,
  channelLoadError: null,
  isRetryingWorkspaceLoad: false,
  currentOrgName: DEFAULT_ORG_NAME,
  currentUser: null,
  presence: {},
  reloadCounter: 0,
  readMarks: new Map(),
});

/** False without a workspace; true until the workspace list has loaded; then whether it lists the workspace. */
export function isOrgAccessible(
  orgId: string | null,
  state: Pick<WorkspaceLoaderState, "hasLoadedOrganizations" | "userOrganizations">,
): boolean {
  if (!orgId) return false;
  return !state.hasLoadedOrganizations || state.userOrganizations.some((org) => org.id === orgId);
}

const NO_INPUTS: LoaderInputs = { token: null, userId: null, orgId: null, channelId: undefined, view: undefined, transitioning: false };

function byCreatedAt(a: Channel, b: Channel): number {
  const x = Date.parse(a.created_at);
  const y = Date.parse(b.created_at);
  return (Number.isNaN(x) ? 0 : x) - (Number.isNaN(y) ? 0 : y);
}

/** Reads a channel record of the chat service; ids become texts and `org_id` defaults to the workspace. */
function readChannel(value: unknown, orgId: string): Channel | null {
  if (!isRecord(value)) return null;
  const id = idText(value.id);
  if (!id) return null;
  const record = value as Partial<Channel>;
  return {
    ...(value as Channel),
    id,
    name: typeof record.name === "string" ? record.name : "",
    is_dm: record.is_dm === true,
    is_public: record.is_public === true,
    org_id: idText(value.org_id) ?? orgId,
  };
}

export class WorkspaceLoader {
  readonly store: StoreApi<WorkspaceLoaderState> = createStore<WorkspaceLoaderState>()(() => initialLoaderState());
  /** Listeners told on every reconnect (the task boards reload through it). */
  readonly refreshListeners = new ListenerSet<[]>();

  private inputs: LoaderInputs = NO_INPUTS;
  private actions: LoaderActions | null = null;
  private disposed = false;
  private transitionScope: string | null = null;
  private readonly keys = new Map<string, string>();
  private channelLoad: { scope: string; promise: Promise<void> } | null = null;
  private realtimeSubscriptions: (() => void)[] = [];
  private evaluating = false;
  private evaluateAgain = false;
  private wasAccessible = true;
  private staleSelectionKey: string | null = null;
  private markReadKey: { channelId: string; record: Channel; latest: number | null } | null = null;
  private unsubscribeStores: (() => void)[] = [];
  /** Bumped by every activation, so answers from before a dispose are dropped. */
  private life = 0;
  private readonly requests: ReturnType<typeof createServiceRequests>;
  private readonly workspaceBaseUrl: string;

  constructor(private readonly deps: WorkspaceLoaderDependencies) {
    this.workspaceBaseUrl = deps.workspaceBaseUrl ?? BASE_API_URL;
    this.requests = createServiceRequests({
      workspace: (...pieces) => buildUrl(this.workspaceBaseUrl, ...pieces),
      chat: (...pieces) => buildUrl(this.workspaceBaseUrl, ...pieces),
    });
  }

  /**
   * Starts (or restarts, after `dispose`) reacting to inputs and store changes;
   * the first `update` activates a loader that was never activated.
   */
  activate(): void {
    if (!this.disposed && this.unsubscribeStores.length > 0) return;
    this.disposed = false;
    this.life += 1;
    this.keys.clear();
    this.wasAccessible = true;
    this.staleSelectionKey = null;
    this.markReadKey = null;
    this.unsubscribeStores = [
      this.store.subscribe(() => this.evaluate()),
      this.deps.channelStore.subscribe((state, previous) => {
        if (state.errorStatus !== previous.errorStatus || state.messages !== previous.messages) this.evaluate();
      }),
    ];
    this.evaluate();
  }

  get state(): WorkspaceLoaderState {
    return this.store.getState();
  }

  get isActiveOrgAccessible(): boolean {
    return isOrgAccessible(this.inputs.orgId, this.state);
  }

  get scopeKey(): string {
    if (this.transitionScope) return this.transitionScope;
    const base = `${this.inputs.userId ?? "anonymous"}:${this.inputs.orgId ?? "no-org"}`;
    return this.inputs.transitioning ? `transition:${base}` : base;
  }

  get regularChannels(): Channel[] {
    return regularChannels(this.state.channels);
  }

  get directMessageChannels(): Channel[] {
    return directMessageChannels(this.state.channels);
  }

  get selectedChannel(): Channel | null {
    const { channelId } = this.inputs;
    return channelId ? (this.state.channels.find((channel) => channel.id === channelId) ?? null) : null;
  }

  /** Takes the app root's latest inputs and actions, and reacts to what changed. */
  update(inputs: LoaderInputs, actions: LoaderActions): void {
    if (this.life === 0) this.activate();
    if (this.disposed) return;
    const sessionChanged = inputs.token !== this.inputs.token || inputs.orgId !== this.inputs.orgId || inputs.userId !== this.inputs.userId;
    if (sessionChanged) {
      this.transitionScope = null;
      if (this.state.isRetryingWorkspaceLoad) this.set({ isRetryingWorkspaceLoad: false });
    }
    this.inputs = inputs;
    this.actions = actions;
    this.evaluate();
  }

  /** A workspace switch went through: answers of the old workspace are dropped from now on. */
  beginWorkspaceSwitch(orgId: string): void {
    this.transitionScope = `transition:${orgId}:${this.now()}`;
  }

  /** The root went away: drop every later answer and close the connection. */
  dispose(): void {
    if (this.disposed) return;
    this.disposed = true;
    this.unsubscribeRealtime();
    for (const unsubscribe of this.unsubscribeStores) unsubscribe();
    this.unsubscribeStores = [];
    this.channelLoad = null;
    this.deps.connection.disconnect();
  }

  private now(): number {
    return (this.deps.now ?? Date.now)();
  }

  /** The scope key of this activation, as loads remember it. */
  private get scope(): string {
    return `${this.life}#${this.scopeKey}`;
  }

  private isStale(scope: string): boolean {
    return this.disposed || scope !== this.scope;
  }

  private get ready(): boolean {
    const { token, orgId, transitioning } = this.inputs;
    return Boolean(token && orgId && this.isActiveOrgAccessible && !transitioning);
  }

  private set(patch: Partial<WorkspaceLoaderState>): void {
    if (!this.disposed) this.store.setState(patch);
  }

  private keyChanged(name: string, key: string): boolean {
    if (this.keys.get(name) === key) return false;
    this.keys.set(name, key);
    return true;
  }

  // Reacting to changes

  private evaluate(): void {
    if (this.disposed || !this.actions) return;
    if (this.evaluating) {
      this.evaluateAgain = true;
      return;
    }
    this.evaluating = true;
    try {
      do {
        this.evaluateAgain = false;
        this.runTriggers();
      } while (this.evaluateAgain && !this.disposed);
    } finally {
      this.evaluating = false;
    }
  }

  private runTriggers(): void {
    const { token, userId, orgId, transitioning } = this.inputs;
    const accessible = this.isActiveOrgAccessible;
    const { reloadCounter } = this.state;

    if (this.wasAccessible && !accessible && orgId && this.state.hasLoadedOrganizations) this.loseAccess();
    this.wasAccessible = accessible;

    if (this.keyChanged("realtime", [token, orgId, accessible, transitioning, reloadCounter].join("|"))) this.runRealtimeLifecycle();
    if (this.keyChanged("workspace", [orgId, token, accessible, reloadCounter, transitioning].join("|"))) {
      void this.loadMembers();
      if (token && orgId && accessible) void this.loadWorkspaceDetails();
    }
    if (this.keyChanged("workspace-list", [token, reloadCounter, transitioning].join("|"))) {
      void this.loadWorkspaceList();
      void this.loadPendingInvitations();
    }
    if (this.keyChanged("user", [token, userId, transitioning].join("|"))) void this.loadCurrentUser();
    this.applySelectionRules();
    this.markOpenChannelRead();
  }

  private loseAccess(): void {
    const actions = this.actions as LoaderActions;
    this.set({ channels: [], orgMembers: [], currentOrgName: DEFAULT_ORG_NAME });
    actions.closeThreadPanel();
    this.deps.channelStore.getState().clear();
    actions.clearSelection();
    this.deps.connection.disconnect();
  }

  private runRealtimeLifecycle(): void {
    this.unsubscribeRealtime();
    const { token } = this.inputs;
    const { connection } = this.deps;
    if (!token || !this.ready) {
      this.set({ channels: [], orgMembers: [], presence: {}, channelLoadError: null, hasLoadedChannels: false });
      connection.disconnect();
      return;
    }
    connection.connect(token);
    void this.deps.askNotificationPermission?.().catch(() => undefined);
    void this.loadChannels();
    this.realtimeSubscriptions = [
      connection.addReconnectListener(() => this.handleReconnect()),
      connection.subscribe("unread", (channelId, unreadCount, sequence) => {
        this.set({ channels: applyUnread(this.state.channels, this.state.readMarks, channelId, unreadCount, sequence) });
      }),
      connection.subscribe("message", (channelId, wire) => this.handleMessage(channelId, wire)),
      connection.subscribe("presenceBatch", (users) => this.set({ presence: mergePresence(this.state.presence, users) })),
      connection.subscribe("channelDeleted", (channelId) => this.handleChannelDeleted(channelId)),
      connection.subscribe("channelMembershipAdded", (_channelId, orgId) => {
        if (orgId !== null && orgId === this.inputs.orgId) void this.loadChannels();
      }),
    ];
  }

  private unsubscribeRealtime(): void {
    for (const unsubscribe of this.realtimeSubscriptions) unsubscribe();
    this.realtimeSubscriptions = [];
  }

  private handleReconnect(): void {
    console.info("[MainApp] WebSocket reconnected, refreshing channel metadata");
    void this.loadChannels();
    this.refreshListeners.run((error) => console.error("[MainApp] Refresh listener failed:", error));
    void this.catchUpOpenChannel();
  }

  private async catchUpOpenChannel(): Promise<void> {
    const { channelId, token } = this.inputs;
    if (!channelId) return;
    const store = this.deps.channelStore;
    if (store.getState().channelId !== channelId) return;
    const latest = selectLatestSeq(store.getState());
    if (latest === null || latest <= 0) return;
    const scope = this.scope;
    const highest = await store.getState().catchUpMessages(channelId, token, latest);
    if (this.isStale(scope) || highest <= latest) return;
    this.set({ readMarks: raiseMark(this.state.readMarks, channelId, highest) });
    this.deps.connection.markChannelAsRead(channelId, { timestamp: this.now(), lastReadSeq: highest });
  }

  private handleMessage(channelId: string, wire: WireMessage): void {
    const isOpen = this.inputs.channelId === channelId;
    const seq = wireSequence(wire);
    if (isOpen && seq > 0) {
      this.set({ readMarks: raiseMark(this.state.readMarks, channelId, seq) });
      this.deps.connection.markChannelAsRead(channelId, { timestamp: this.now(), lastReadSeq: seq });
    }
    this.set({ channels: applyNewMessage(this.state.channels, channelId, wire, isOpen) });
  }

  private handleChannelDeleted(channelId: string): void {
    this.set({ channels: this.state.channels.filter((channel) => channel.id !== channelId) });
    if (this.inputs.channelId === channelId) {
      this.actions?.closeThreadPanel();
      this.actions?.clearSelection();
    }
  }

  // Channel selection

  private applySelectionRules(): void {
    const actions = this.actions as LoaderActions;
    const { channelId, view, token, userId, transitioning } = this.inputs;
    const { channels, hasLoadedChannels } = this.state;
    const store = this.deps.channelStore;

    // A channel the service reports gone (404/410) while it is open.
    const storeState = store.getState();
    if (channelId && storeState.channelId === channelId && (storeState.errorStatus === 404 || storeState.errorStatus === 410)) {
      console.warn("[MainApp] Selected channel is unavailable in this workspace, refreshing channel list:", channelId);
      actions.closeThreadPanel();
      store.getState().clear();
      this.set({ hasLoadedChannels: false, reloadCounter: this.state.reloadCounter + 1 });
      this.selectFallback(channels.filter((channel) => channel.id !== channelId));
      return;
    }

    const inList = channelId ? channels.some((channel) => channel.id === channelId) : false;
    if (!channelId && !view && channels.length > 0) {
      const general = channels.find((channel) => channel.name.toLowerCase() === "general");
      if (general && this.keyChanged("default-selection", general.id)) actions.selectChannel(general.id);
    } else {
      this.keys.delete("default-selection");
    }

    if (channelId && hasLoadedChannels && !inList) {
      const key = `${channelId}|${channels.map((channel) => channel.id).join(",")}`;
      if (this.staleSelectionKey !== key) {
        this.staleSelectionKey = key;
        console.warn("[MainApp] Selected channel is not part of the active workspace, clearing stale selection:", channelId);
        actions.closeThreadPanel();
        store.getState().clear();
        this.selectFallback(channels);
      }
    }

    const openable = Boolean(channelId && inList && token && userId && this.isActiveOrgAccessible && !transitioning);
    const openingKey = channelId ? `${channelId}|${openable}|${token}|${userId}` : "none";
    if (this.keyChanged("opening", openingKey)) {
      if (channelId && openable) {
        console.info("[MainApp] Channel changed, bootstrapping data for:", channelId.slice(0, 8));
        void store.getState().bootstrap(channelId, token, userId as string);
        this.deps.connection.joinChannel(channelId);
      } else if (!channelId) {
        console.info("[MainApp] No channel selected, clearing active channel state");
        store.getState().clear();
      }
    }
  }

  private selectFallback(channels: readonly Channel[]): void {
    const actions = this.actions as LoaderActions;
    const fallback = fallbackChannel(channels);
    if (fallback) actions.selectChannel(fallback.id);
    else actions.goHome();
  }

  // Unread and read receipts

  private markOpenChannelRead(): void {
    const { channelId } = this.inputs;
    const record = channelId ? this.state.channels.find((channel) => channel.id === channelId) : undefined;
    if (!channelId || !record) {
      this.markReadKey = null;
      return;
    }
    const storeState = this.deps.channelStore.getState();
    const latest = storeState.channelId === channelId ? selectLatestSeq(storeState) : null;
    const previous = this.markReadKey;
    if (previous && previous.channelId === channelId && previous.record === record && previous.latest === latest) return;
    this.markReadKey = { channelId, record, latest };
    const unread = record.unread_count ?? 0;
    if (!(unread > 0)) return;
    console.info(`[MainApp] Channel ${record.name} has ${unread} unread, marking as read`);
    const s = latest ?? latestSeqOfChannel(record);
    if (s > 0) {
      this.set({ readMarks: raiseMark(this.state.readMarks, channelId, s) });
      this.deps.connection.markChannelAsRead(channelId, { timestamp: this.now(), lastReadSeq: s });
    } else {
      this.deps.connection.markChannelAsRead(channelId, this.now());
    }
    this.set({ channels: markReadInList(this.state.channels, channelId, s, new Date(this.now()).toISOString()) });
  }

  // Loads

  /** Loads the channel list; one load per scope runs at a time. */
  loadChannels(): Promise<void> {
    const { token, orgId } = this.inputs;
    if (!token || !orgId || !this.ready) {
      this.set({ channels: [], channelLoadError: null, hasLoadedChannels: false });
      this.deps.connection.disconnect();
      return Promise.resolve();
    }
    const scope = this.scope;
    if (this.channelLoad?.scope === scope) return this.channelLoad.promise;
    const run = async () => {
      try {
        const answer = await loadWithRetry(() => this.deps.chatApi.listChannels(token), {
          label: "channels",
          isStale: () => this.isStale(scope),
          random: this.deps.random,
          sleep: this.deps.sleep,
        });
        if (this.isStale(scope)) return;
        const list = (Array.isArray(answer.channels) ? answer.channels : [])
          .map((channel) => readChannel(channel, orgId))
          .filter((channel): channel is Channel => channel !== null)
          .sort(byCreatedAt);
        this.set({
          channels: applyReadMarks(list, this.state.readMarks),
          channelLoadError: null,
          hasLoadedChannels: true,
          isRetryingWorkspaceLoad: false,
        });
      } catch (error) {
        if (error instanceof StaleLoadError || this.isStale(scope)) return;
        const status = getErrorStatus(error);
        if (status === 401) {
          this.actions?.handleSessionInvalid();
        } else if (status === 403 || status === 409) {
          this.set({ channels: [], hasLoadedChannels: true, channelLoadError: null, isRetryingWorkspaceLoad: false });
        } else {
          console.error("Failed to load channels:", error);
          this.set({ channelLoadError: CHANNEL_LOAD_ERROR, hasLoadedChannels: true, isRetryingWorkspaceLoad: false });
        }
      }
    };
    const promise = run().finally(() => {
      if (this.channelLoad?.promise === promise) this.channelLoad = null;
    });
    this.channelLoad = { scope, promise };
    return promise;
  }

  async loadMembers(): Promise<void> {
    const { token, orgId } = this.inputs;
    if (!token || !orgId || !this.ready) {
      this.set({ orgMembers: [] });
      return;
    }
    const scope = this.scope;
    try {
      const response = await this.requests.timedRequest(`/orgs/${encodeURIComponent(orgId)}/members`, token);
      const answer = (await response.json()) as { members?: unknown };
      if (this.isStale(scope)) return;
      const members: OrgMember[] = (Array.isArray(answer.members) ? answer.members : [])
        .filter(isRecord)
        .map((member) => ({ ...member, id: idText(member.id) ?? "", presence: "unknown" as Presence }));
      this.set({ orgMembers: members });
      await this.queryPresence([...members.map((member) => member.id), this.inputs.userId], scope);
    } catch (error) {
      if (this.isStale(scope)) return;
      if (error instanceof Error && error.message.startsWith("HTTP 401")) this.actions?.handleSessionInvalid();
      else console.error("[MainApp] Failed to load org members:", error);
    }
  }

  private async queryPresence(ids: readonly unknown[], scope: string): Promise<void> {
    const userIds = presenceQueryIds(ids);
    const { token, orgId, transitioning } = this.inputs;
    if (userIds.length === 0 || !token || !orgId || !this.isActiveOrgAccessible || transitioning) return;
    try {
      const answer = await this.deps.chatApi.queryPresence(token, userIds);
      if (this.isStale(scope)) return;
      this.set({ presence: mergePresence(this.state.presence, Array.isArray(answer.users) ? answer.users : []) });
    } catch (error) {
      console.error("[MainApp] Failed to load presence:", error);
    }
  }

  private async loadWorkspaceDetails(): Promise<void> {
    const { token, orgId, transitioning } = this.inputs;
    if (!token || !orgId || transitioning) return;
    const scope = this.scope;
    try {
      const answer = await loadWithRetry(
        () =>
          statusRequest<{ org?: { name?: unknown } }>(
            buildUrl(this.workspaceBaseUrl, "orgs", orgId),
            { headers: { Authorization: `Bearer ${token}` } },
            "Failed to load org details",
          ),
        { label: "organization details", isStale: () => this.isStale(scope), random: this.deps.random, sleep: this.deps.sleep },
      );
      if (this.isStale(scope)) return;
      if (typeof answer.org?.name === "string") this.set({ currentOrgName: answer.org.name });
    } catch (error) {
      if (error instanceof StaleLoadError || this.isStale(scope)) return;
      const status = getErrorStatus(error);
      if (status === 401) this.actions?.handleSessionInvalid();
      else if (status === 403 || status === 409) this.set({ currentOrgName: DEFAULT_ORG_NAME });
      else console.error("[MainApp] Failed to load org details:", error);
    }
  }

  /** Loads the user's workspaces (never cached). */
  async loadWorkspaceList(): Promise<void> {
    const { token, transitioning } = this.inputs;
    if (!token || transitioning) {
      this.set({ userOrganizations: [], repairNeededOrganizations: [], hasLoadedOrganizations: false });
      return;
    }
    const scope = this.scope;
    try {
      const answer = await loadWithRetry(
        () =>
          statusRequest<{ orgs?: unknown; repairNeededOrganizations?: unknown }>(
            buildUrl(this.workspaceBaseUrl, "user", "orgs"),
            { headers: { Authorization: `Bearer ${token}` }, cache: "no-store" },
            "Failed to load user organizations",
          ),
        { label: "user organizations", isStale: () => this.isStale(scope), random: this.deps.random, sleep: this.deps.sleep },
      );
      if (this.isStale(scope)) return;
      const orgs: WorkspaceListEntry[] = (Array.isArray(answer.orgs) ? answer.orgs : [])
        .filter(isRecord)
        .map((org) => ({ ...org, id: idText(org.id) ?? "", name: typeof org.name === "string" ? org.name : "", role: typeof org.role === "string" ? org.role : "member" }));
      const active = orgs.find((org) => org.id === this.inputs.orgId);
      this.set({
        userOrganizations: orgs,
        repairNeededOrganizations: Array.isArray(answer.repairNeededOrganizations) ? answer.repairNeededOrganizations : [],
        hasLoadedOrganizations: true,
        ...(active ? { currentOrgName: active.name } : {}),
      });
    } catch (error) {
      if (error instanceof StaleLoadError || this.isStale(scope)) return;
      if (getErrorStatus(error) === 401) {
        this.actions?.handleSessionInvalid();
        return;
      }
      console.error("[MainApp] Failed to load user organizations:", error);
      this.set({ hasLoadedOrganizations: true });
    }
  }

  private async loadPendingInvitations(): Promise<void> {
    const { token, transitioning } = this.inputs;
    if (!token || transitioning) {
      this.set({ pendingInvitations: [], hasLoadedPendingInvitations: false });
      return;
    }
    const scope = this.scope;
    let invitations: unknown[] = [];
    try {
      const response = await fetch(buildUrl(this.workspaceBaseUrl, "invitations", "pending"), {
        headers: { Authorization: `Bearer ${token}` },
      });
      if (this.isStale(scope)) return;
      if (response.status === 401) {
        this.actions?.handleSessionInvalid();
        return;
      }
      if (!response.ok) {
        console.error("[MainApp] Failed to load pending invitations:", "Failed to load pending invitations");
      } else {
        const answer = (await response.json()) as { invitations?: unknown };
        if (Array.isArray(answer.invitations)) invitations = answer.invitations;
      }
    } catch (error) {
      console.error("[MainApp] Failed to load pending invitations:", error);
    }
    if (this.isStale(scope)) return;
    this.set({ pendingInvitations: invitations, hasLoadedPendingInvitations: true });
  }

  private async loadCurrentUser(): Promise<void> {
    const { token, userId, transitioning } = this.inputs;
    if (!token || !userId || transitioning) return;
    const scope = this.scope;
    try {
      const response = await fetch(buildUrl(this.workspaceBaseUrl, "auth", "me"), { headers: { Authorization: `Bearer ${token}` } });
      if (this.isStale(scope)) return;
      if (response.status === 401) {
        this.actions?.handleSessionInvalid();
        return;
      }
      if (!response.ok) {
        console.error("[MainApp] Failed to load current user:", response.status);
        return;
      }
      const answer = (await response.json()) as { user?: unknown };
      if (!this.isStale(scope) && isRecord(answer.user)) this.set({ currentUser: answer.user as CurrentUser });
    } catch (error) {
      if (!this.isStale(scope)) console.error("[MainApp] Failed to load current user:", error);
    }
  }

  // Operations offered to the shell

  /** The "Try Again" button: reload everything and reconnect. */
  retryWorkspaceLoad(): void {
    const { token, orgId, transitioning } = this.inputs;
    if (!token || !orgId || transitioning || this.state.isRetryingWorkspaceLoad) return;
    this.set({ isRetryingWorkspaceLoad: true, hasLoadedChannels: false });
    this.deps.connection.disconnect();
    this.set({ reloadCounter: this.state.reloadCounter + 1 });
  }

  /** Reloads members and details, the workspace list and the channels. */
  reload(): void {
    this.set({ reloadCounter: this.state.reloadCounter + 1 });
  }

  async createDirectMessage(otherUserId: string): Promise<void> {
    const { token, orgId } = this.inputs;
    if (!token || !orgId) return;
    try {
      const answer = await this.deps.chatApi.createDirectMessage(token, { orgId, otherUserId });
      const channel = readChannel(answer.channel, orgId);
      if (!channel) throw new Error("The service answered no channel");
      if (!this.state.channels.some((listed) => listed.id === channel.id)) {
        this.set({
          channels: [
            ...this.state.channels,
            { ...channel, description: null, is_public: false, created_at: new Date(this.now()).toISOString(), last_read_at: null, unread_count: 0 },
          ],
        });
      }
      this.actions?.selectChannel(channel.id);
      this.actions?.closeThreadPanel();
    } catch (error) {
      if (getErrorStatus(error) === 401) this.actions?.handleSessionInvalid();
      else console.error("Failed to create DM:", error);
    }
  }

  channelCreated(channel: Channel): void {
    const record = readChannel(channel, this.inputs.orgId ?? "");
    if (!record) return;
    this.set({ channels: [...this.state.channels, record] });
    this.actions?.selectChannel(record.id);
  }

  channelUpdated(changes: Partial<Channel>): void {
    const { channelId } = this.inputs;
    if (!channelId) return;
    this.set({ channels: this.state.channels.map((channel) => (channel.id === channelId ? { ...channel, ...changes, id: channel.id } : channel)) });
  }

  channelDeleted(): void {
    const { channelId } = this.inputs;
    if (!channelId) return;
    this.set({ channels: this.state.channels.filter((channel) => channel.id !== channelId) });
    this.actions?.clearSelection();
    this.actions?.closeThreadPanel();
  }

  /** Ends the workspace's live state: the channel store and the connection. */
  clearSessionAndDisconnect(): void {
    this.deps.channelStore.getState().resetAll();
    this.deps.connection.disconnect();
  }
}
