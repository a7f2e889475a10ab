/**
 * The workspace loader of one app root. Given the session and the workspace
 * address it runs the loads (loads.ts), keeps the channel selection valid
 * (selection.ts), marks the open channel read (read-marks.ts) and keeps the
 * real-time connection (realtime-wiring.ts). Every load remembers the scope
 * it started under and drops its answer when the session or workspace
 * changed. This file owns the inputs, the state and the triggers that decide
 * what runs when they change, plus the operations the shell calls.
 */
import { createStore, type StoreApi } from "zustand/vanilla";
import type { Channel } from "../../messaging/chat-api/wire";
import type { ListenerSet } from "../../realtime/registry";
import { BASE_API_URL } from "../../service/endpoints";
import { getErrorStatus } from "../../service/errors";
import { buildUrl } from "../../service/url";
import { directMessageChannels, readChannel, regularChannels } from "./channel-list";
import type { LoaderContext, WorkspaceLoaderDependencies } from "./context";
import {
  DEFAULT_ORG_NAME,
  initialLoaderState,
  isOrgAccessible,
  NO_INPUTS,
  type CurrentUser,
  type LoaderActions,
  type LoaderInputs,
  type WorkspaceLoaderState,
} from "./loader-state";
import { ChannelListLoad, loadCurrentUser, loadMembers, loadPendingInvitations, loadWorkspaceDetails, loadWorkspaceList } from "./loads";
import { OpenChannelReader } from "./read-marks";
import { RealtimeWiring } from "./realtime-wiring";
import { SelectionRules } from "./selection";
import { Triggers } from "./triggers";

export * from "./loader-state";
export type { LoaderConnection, WorkspaceLoaderDependencies } from "./context";

export class WorkspaceLoader {
  readonly store: StoreApi<WorkspaceLoaderState> = createStore<WorkspaceLoaderState>()(() => initialLoaderState());
  /** Listeners told on every reconnect (the task boards reload through it). */
  readonly refreshListeners: ListenerSet<[]>;

  private inputs: LoaderInputs = NO_INPUTS;
  private actions: LoaderActions | null = null;
  private disposed = false;
  private transitionScope: string | null = null;
  private readonly triggers = new Triggers();
  private wasAccessible = true;
  private unsubscribeStores: (() => void)[] = [];
  /** Bumped by every activation, so answers from before a dispose are dropped. */
  private life = 0;
  private readonly workspaceBaseUrl: string;
  private readonly context: LoaderContext;
  private readonly channelList: ChannelListLoad;
  private readonly selection: SelectionRules;
  private readonly reader: OpenChannelReader;
  private readonly realtime: RealtimeWiring;

  constructor(private readonly deps: WorkspaceLoaderDependencies) {
    this.workspaceBaseUrl = deps.workspaceBaseUrl ?? BASE_API_URL;
    this.context = this.createContext();
    this.channelList = new ChannelListLoad(this.context);
    this.selection = new SelectionRules(this.context);
    this.reader = new OpenChannelReader(this.context);
    this.realtime = new RealtimeWiring(this.context, this.channelList, this.reader);
    this.refreshListeners = this.realtime.refreshListeners;
  }

  private createContext(): LoaderContext {
    // eslint-disable-next-line @typescript-eslint/no-this-alias -- the context reads the loader's latest fields through getters
    const loader = this;
    return {
      deps: this.deps,
      get inputs() {
        return loader.inputs;
      },
      get actions() {
        return loader.actions;
      },
      get state() {
        return loader.state;
      },
      get isActiveOrgAccessible() {
        return loader.isActiveOrgAccessible;
      },
      get ready() {
        return loader.ready;
      },
      get scope() {
        return loader.scope;
      },
      isStale: (scope) => this.isStale(scope),
      set: (patch) => this.set(patch),
      now: () => this.now(),
      workspaceUrl: (...pieces) => buildUrl(this.workspaceBaseUrl, ...pieces),
    };
  }

  /**
   * Starts (or restarts, after `dispose`) reacting to inputs and store changes;
   * the first `update` activates a loader that was never activated.
   */
  activate(): void {
    if (!this.disposed && this.unsubscribeStores.length > 0) return;
    this.disposed = false;
    this.life += 1;
    this.triggers.clear();
    this.wasAccessible = true;
    this.selection.reset();
    this.reader.reset();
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
    this.realtime.stop();
    for (const unsubscribe of this.unsubscribeStores) unsubscribe();
    this.unsubscribeStores = [];
    this.channelList.forget();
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

  // Reacting to changes

  private evaluate(): void {
    if (this.disposed || !this.actions) return;
    this.triggers.run(
      () => this.runTriggers(),
      () => this.disposed,
    );
  }

  private runTriggers(): void {
    const { token, userId, orgId, transitioning } = this.inputs;
    const accessible = this.isActiveOrgAccessible;
    const { reloadCounter } = this.state;

    if (this.wasAccessible && !accessible && orgId && this.state.hasLoadedOrganizations) this.loseAccess();
    this.wasAccessible = accessible;

    if (this.triggers.changed("realtime", [token, orgId, accessible, transitioning, reloadCounter].join("|"))) this.realtime.start();
    if (this.triggers.changed("workspace", [orgId, token, accessible, reloadCounter, transitioning].join("|"))) {
      void loadMembers(this.context);
      if (token && orgId && accessible) void loadWorkspaceDetails(this.context);
    }
    if (this.triggers.changed("workspace-list", [token, reloadCounter, transitioning].join("|"))) {
      void loadWorkspaceList(this.context);
      void loadPendingInvitations(this.context);
    }
    if (this.triggers.changed("user", [token, userId, transitioning].join("|"))) void loadCurrentUser(this.context);
    if (this.actions) this.selection.apply(this.actions);
    this.reader.markOpenChannelRead();
  }

  private loseAccess(): void {
    const actions = this.actions as LoaderActions;
    this.set({ channels: [], orgMembers: [], currentOrgName: DEFAULT_ORG_NAME });
    actions.closeThreadPanel();
    this.deps.channelStore.getState().clear();
    actions.clearSelection();
    this.deps.connection.disconnect();
  }

  // Operations offered to the shell

  /** Loads the channel list; one load per scope runs at a time. */
  loadChannels(): Promise<void> {
    return this.channelList.run();
  }

  loadMembers(): Promise<void> {
    return loadMembers(this.context);
  }

  /** The user record the service answered after a change of the user's own profile. */
  replaceCurrentUser(user: CurrentUser): void {
    this.set({ currentUser: user });
  }

  /** Loads the user's workspaces (never cached). */
  loadWorkspaceList(): Promise<void> {
    return loadWorkspaceList(this.context);
  }

  /** The "Try Again" button: reload everything and reconnect (without a workspace, reload the workspace list). */
  retryWorkspaceLoad(): void {
    const { token, orgId, transitioning } = this.inputs;
    if (!token || transitioning || this.state.isRetryingWorkspaceLoad) return;
    if (!orgId) {
      if (this.state.workspaceListError) this.set({ workspaceListError: null, reloadCounter: this.state.reloadCounter + 1 });
      return;
    }
    this.set({ isRetryingWorkspaceLoad: true, hasLoadedChannels: false });
    this.deps.connection.disconnect();
    this.set({ reloadCounter: this.state.reloadCounter + 1 });
  }

  /** Reloads members and details, the workspace list and the channels. */
  reload(): void {
    this.set({ reloadCounter: this.state.reloadCounter + 1 });
  }

  /** Opens (creating when needed) the direct message with a member; dropped when the workspace changed meanwhile. */
  async createDirectMessage(otherUserId: string): Promise<void> {
    const { token, orgId } = this.inputs;
    if (!token || !orgId) return;
    const scope = this.scope;
    try {
      const answer = await this.deps.chatApi.createDirectMessage(token, { orgId, otherUserId });
      if (this.isStale(scope)) return;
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
      if (this.isStale(scope)) return;
      if (getErrorStatus(error) === 401) this.actions?.handleSessionInvalid();
      else console.error("Failed to create DM:", error);
    }
  }

  /** A channel the user just created: listed once (a reload may have brought it already) and selected. */
  channelCreated(channel: Channel): void {
    const record = readChannel(channel, this.inputs.orgId ?? "");
    if (!record) return;
    if (!this.state.channels.some((listed) => listed.id === record.id)) this.set({ channels: [...this.state.channels, record] });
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
