/**
 * The loader's loads: the channel list, members with presence, the workspace
 * details, the workspace list, pending invitations and the current user. Each
 * goes through `scopedLoad`, which drops answers of an older scope, ends the
 * session on a 401, and retries where the load asks for it.
 */
import type { Channel } from "../../messaging/chat-api/wire";
import { getErrorStatus } from "../../service/errors";
import { requestJson } from "../../service/request";
import { idText, isRecord } from "../../shared/values";
import { applyReadMarks, byCreatedAt, mergePresence, presenceQueryIds, readChannel, type Presence } from "./channel-list";
import type { LoaderContext } from "./context";
import { CHANNEL_LOAD_ERROR, DEFAULT_ORG_NAME, WORKSPACE_LIST_LOAD_ERROR, type CurrentUser, type OrgMember, type WorkspaceListEntry } from "./loader-state";
import { loadWithRetry, StaleLoadError } from "./retry";

/** How long a workspace API load may take, answer body included. */
export const LOAD_TIMEOUT_MS = 15_000;

interface ScopedLoad<T> {
  /** Named in the retry log ("channels", "user organizations"...). */
  label: string;
  request: () => Promise<T>;
  /** Retry network failures and busy answers (see `loadWithRetry`). */
  retry?: boolean;
  /** Takes an answer of the current scope. */
  apply(answer: T, scope: string): void | Promise<void>;
  /** Takes a failure other than a 401 (which ends the session) within the current scope. */
  failed(error: unknown, status: number | null): void;
}

/** Runs one load under the scope current now; see the file comment. */
export async function scopedLoad<T>(context: LoaderContext, load: ScopedLoad<T>): Promise<void> {
  const scope = context.scope;
  const isStale = () => context.isStale(scope);
  let answer: T;
  try {
    answer = load.retry
      ? await loadWithRetry(load.request, { label: load.label, isStale, random: context.deps.random, sleep: context.deps.sleep })
      : await load.request();
  } catch (error) {
    if (error instanceof StaleLoadError || isStale()) return;
    const status = getErrorStatus(error);
    if (status === 401) context.actions?.handleSessionInvalid();
    else load.failed(error, status);
    return;
  }
  if (isStale()) return;
  await load.apply(answer, scope);
}

/** A JSON load on the workspace API with the session's token. */
function workspaceJson<T>(context: LoaderContext, token: string, pieces: string[], fallbackError: string, cache?: RequestCache): () => Promise<T> {
  return () => requestJson<T>(context.workspaceUrl(...pieces), { token, fallbackError, timeoutMs: LOAD_TIMEOUT_MS, ...(cache ? { cache } : {}) });
}

/**
 * Loads the channel list; one load per scope runs at a time. A load asked for
 * while one runs may need a newer answer than the running one will bring (a
 * channel created after its request went out), so it is run once more after
 * the running one; any number of such asks share that one follow-up.
 */
export class ChannelListLoad {
  private running: { scope: string; promise: Promise<void>; followUp: Promise<void> | null } | null = null;

  constructor(private readonly context: LoaderContext) {}

  run(): Promise<void> {
    const context = this.context;
    const { token, orgId } = context.inputs;
    if (!token || !orgId || !context.ready) {
      context.set({ channels: [], channelLoadError: null, hasLoadedChannels: false });
      context.deps.connection.disconnect();
      return Promise.resolve();
    }
    const scope = context.scope;
    const running = this.running;
    if (running?.scope === scope) {
      running.followUp ??= running.promise.then(() => (context.isStale(scope) ? undefined : this.run()));
      return running.followUp;
    }
    const promise = scopedLoad(context, {
      label: "channels",
      retry: true,
      request: () => context.deps.chatApi.listChannels(token),
      apply: (answer) => {
        const list = (Array.isArray(answer.channels) ? answer.channels : [])
          .map((channel) => readChannel(channel, orgId))
          .filter((channel): channel is Channel => channel !== null)
          .sort(byCreatedAt);
        context.set({
          channels: applyReadMarks(list, context.state.readMarks),
          channelLoadError: null,
          hasLoadedChannels: true,
          isRetryingWorkspaceLoad: false,
        });
      },
      failed: (error, status) => {
        if (status === 403 || status === 409) {
          context.set({ channels: [], hasLoadedChannels: true, channelLoadError: null, isRetryingWorkspaceLoad: false });
        } else {
          console.error("Failed to load channels:", error);
          context.set({ channelLoadError: CHANNEL_LOAD_ERROR, hasLoadedChannels: true, isRetryingWorkspaceLoad: false });
        }
      },
    }).finally(() => {
      if (this.running?.promise === promise) this.running = null;
    });
    this.running = { scope, promise, followUp: null };
    return promise;
  }

  /** Forgets the running load (the loader went away). */
  forget(): void {
    this.running = null;
  }
}

export function loadMembers(context: LoaderContext): Promise<void> {
  const { token, orgId } = context.inputs;
  if (!token || !orgId || !context.ready) {
    context.set({ orgMembers: [] });
    return Promise.resolve();
  }
  return scopedLoad(context, {
    label: "org members",
    request: workspaceJson<{ members?: unknown }>(context, token, ["orgs", orgId, "members"], "Failed to load org members"),
    apply: async (answer, scope) => {
      const members: OrgMember[] = (Array.isArray(answer.members) ? answer.members : [])
        .filter(isRecord)
        .map((member) => ({ ...member, id: idText(member.id) ?? "", presence: "unknown" as Presence }));
      context.set({ orgMembers: members });
      await queryPresence(context, [...members.map((member) => member.id), context.inputs.userId], scope);
    },
    failed: (error) => console.error("[MainApp] Failed to load org members:", error),
  });
}

async function queryPresence(context: LoaderContext, ids: readonly unknown[], scope: string): Promise<void> {
  const userIds = presenceQueryIds(ids);
  const { token, orgId, transitioning } = context.inputs;
  if (userIds.length === 0 || !token || !orgId || !context.isActiveOrgAccessible || transitioning) return;
  try {
    const answer = await context.deps.chatApi.queryPresence(token, userIds);
    if (context.isStale(scope)) return;
    context.set({ presence: mergePresence(context.state.presence, Array.isArray(answer.users) ? answer.users : []) });
  } catch (error) {
    console.error("[MainApp] Failed to load presence:", error);
  }
}

export function loadWorkspaceDetails(context: LoaderContext): Promise<void> {
  const { token, orgId, transitioning } = context.inputs;
  if (!token || !orgId || transitioning) return Promise.resolve();
  return scopedLoad(context, {
    label: "organization details",
    retry: true,
    request: workspaceJson<{ org?: { name?: unknown } }>(context, token, ["orgs", orgId], "Failed to load org details"),
    apply: (answer) => {
      if (typeof answer.org?.name === "string") context.set({ currentOrgName: answer.org.name });
    },
    failed: (error, status) => {
      if (status === 403 || status === 409) context.set({ currentOrgName: DEFAULT_ORG_NAME });
      else console.error("[MainApp] Failed to load org details:", error);
    },
  });
}

/** Loads the user's workspaces (never cached). */
export function loadWorkspaceList(context: LoaderContext): Promise<void> {
  const { token, transitioning } = context.inputs;
  if (!token || transitioning) {
    context.set({ userOrganizations: [], repairNeededOrganizations: [], hasLoadedOrganizations: false, workspaceListError: null });
    return Promise.resolve();
  }
  return scopedLoad(context, {
    label: "user organizations",
    retry: true,
    request: workspaceJson<{ orgs?: unknown; repairNeededOrganizations?: unknown }>(
      context,
      token,
      ["user", "orgs"],
      "Failed to load user organizations",
      "no-store",
    ),
    apply: (answer) => {
      const orgs: WorkspaceListEntry[] = (Array.isArray(answer.orgs) ? answer.orgs : []).filter(isRecord).map((org) => ({
        ...org,
        id: idText(org.id) ?? "",
        name: typeof org.name === "string" ? org.name : "",
        role: typeof org.role === "string" ? org.role : "member",
      }));
      const active = orgs.find((org) => org.id === context.inputs.orgId);
      context.set({
        userOrganizations: orgs,
        repairNeededOrganizations: Array.isArray(answer.repairNeededOrganizations) ? answer.repairNeededOrganizations : [],
        hasLoadedOrganizations: true,
        workspaceListError: null,
        ...(active ? { currentOrgName: active.name } : {}),
      });
    },
    // A failed load says nothing about which workspaces the user has: the list
    // stays "not loaded" (so the saved workspace is kept) and the shell offers a retry.
    failed: (error) => {
      console.error("[MainApp] Failed to load user organizations:", error);
      context.set({ workspaceListError: WORKSPACE_LIST_LOAD_ERROR, isRetryingWorkspaceLoad: false });
    },
  });
}

export function loadPendingInvitations(context: LoaderContext): Promise<void> {
  const { token, transitioning } = context.inputs;
  if (!token || transitioning) {
    context.set({ pendingInvitations: [], hasLoadedPendingInvitations: false });
    return Promise.resolve();
  }
  return scopedLoad(context, {
    label: "pending invitations",
    request: workspaceJson<{ invitations?: unknown }>(context, token, ["invitations", "pending"], "Failed to load pending invitations"),
    apply: (answer) => {
      context.set({ pendingInvitations: Array.isArray(answer.invitations) ? answer.invitations : [], hasLoadedPendingInvitations: true });
    },
    failed: (error) => {
      console.error("[MainApp] Failed to load pending invitations:", error);
      context.set({ pendingInvitations: [], hasLoadedPendingInvitations: true });
    },
  });
}

export function loadCurrentUser(context: LoaderContext): Promise<void> {
  const { token, userId, transitioning } = context.inputs;
  if (!token || !userId || transitioning) return Promise.resolve();
  return scopedLoad(context, {
    label: "current user",
    request: workspaceJson<{ user?: unknown }>(context, token, ["auth", "me"], "Failed to load current user"),
    apply: (answer) => {
      if (isRecord(answer.user)) context.set({ currentUser: answer.user as CurrentUser });
    },
    failed: (error) => console.error("[MainApp] Failed to load current user:", error),
  });
}
