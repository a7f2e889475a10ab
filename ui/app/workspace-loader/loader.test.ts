import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Channel, WireMessage } from "../../messaging/chat-api/wire";
import { createChannelStore } from "../../messaging/store/channel-store";
import type { ReadReceiptInput } from "../../realtime/receipts";
import { CallbackRegistry, ListenerSet } from "../../realtime/registry";
import { OrbiskApiError } from "../../service/errors";
import { WorkspaceLoader, type LoaderActions, type LoaderInputs } from "./loader";

const BASE = "http://workspace.test";

const channel = (id: string, extra: Partial<Channel> = {}): Channel => ({
  id, name: id, is_dm: false, is_public: true, org_id: "", created_at: "2024-01-01T00:00:00Z", unread_count: 0, ...extra,
});

interface Options {
  channels?: () => Promise<{ channels?: Channel[] }>;
  orgs?: { id: string; name: string; role: string }[];
  /** Answers "/user/orgs" instead of the list when it returns a response (or throws). */
  orgsFailure?: () => Response | undefined;
  /** The open channel's first page. */
  bootstrap?: () => Promise<{ messages: WireMessage[]; hasMore: boolean; latestSeq?: number }>;
}

function json(status: number, body: unknown): Response {
  return new Response(JSON.stringify(body), { status, headers: { "Content-Type": "application/json" } });
}

function setup(options: Options = {}) {
  const orgs = options.orgs ?? [{ id: "o1", name: "Acme", role: "owner" }];
  vi.stubGlobal("fetch", vi.fn(async (url: string) => {
    const path = new URL(url).pathname;
    if (path === "/user/orgs") return options.orgsFailure?.() ?? json(200, { orgs });
    if (path === "/orgs/o1") return json(200, { org: { id: "o1", name: "Acme" } });
    if (path === "/orgs/o1/members") return json(200, { members: [{ id: "u1" }, { id: "u2" }] });
    if (path === "/invitations/pending") return json(200, { invitations: [] });
    if (path === "/auth/me") return json(200, { user: { email: "a@x.test", first_name: "A", last_name: "B" } });
    return json(404, { error: "not found" });
  }));
  const afterSeq = vi.fn(async (_token: unknown, _channelId: string, _after: number, _limit?: number) => ({ messages: [] as WireMessage[] }));
  const channelStore = createChannelStore({
    api: {
      fetchChannelBootstrap: options.bootstrap ?? (async () => ({ messages: [], hasMore: false })),
      fetchOlderChannelMessages: async () => ({ messages: [] }),
      fetchChannelMessagesAfterSeq: afterSeq,
    },
  });
  const callbacks = new CallbackRegistry();
  const reconnect = new ListenerSet<[]>();
  const receipts: [string, ReadReceiptInput][] = [];
  const connection = {
    connect: vi.fn(),
    disconnect: vi.fn(),
    joinChannel: vi.fn(),
    markChannelAsRead: vi.fn((channelId: string, receipt: ReadReceiptInput) => receipts.push([channelId, receipt])),
    subscribe: callbacks.subscribe.bind(callbacks) as never,
    addReconnectListener: (listener: () => void) => reconnect.add(listener),
  };
  const chatApi = {
    listChannels: vi.fn(options.channels ?? (async () => ({ channels: [channel("random", { created_at: "2024-02-01T00:00:00Z" }), channel("g", { name: "general" })] }))),
    queryPresence: vi.fn(async () => ({ users: [{ userId: "u2", presence: "online" }] })),
    createDirectMessage: vi.fn(),
  };
  const loader = new WorkspaceLoader({ chatApi, channelStore, connection, workspaceBaseUrl: BASE, random: () => 0, now: () => 1_000_000 });
  let inputs: LoaderInputs = { token: "tok", userId: "u1", orgId: "o1", channelId: undefined, view: undefined, transitioning: false };
  const feed = (next: Partial<LoaderInputs>) => {
    inputs = { ...inputs, ...next };
    queueMicrotask(() => loader.update(inputs, actions));
  };
  const actions: LoaderActions = {
    selectChannel: vi.fn((id: string) => feed({ channelId: id, view: undefined })),
    goHome: vi.fn(() => feed({ channelId: undefined, view: "home" })),
    clearSelection: vi.fn(() => feed({ channelId: undefined })),
    closeThreadPanel: vi.fn(),
    handleSessionInvalid: vi.fn(),
  };
  loader.update(inputs, actions);
  return { loader, channelStore, afterSeq, callbacks, reconnect, receipts, connection, chatApi, actions, feed, inputs: () => inputs };
}

const settle = async () => {
  for (let i = 0; i < 10; i += 1) await new Promise((resolve) => setTimeout(resolve, 0));
};

beforeEach(() => {
  for (const level of ["info", "warn", "error"] as const) vi.spyOn(console, level).mockImplementation(() => undefined);
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe("workspace loader", () => {
  it("loads the workspace, connects, selects general and opens it", async () => {
    const t = setup();
    await settle();
    const state = t.loader.state;
    expect(state.channels.map((c) => [c.id, c.org_id])).toEqual([["g", "o1"], ["random", "o1"]]);
    expect(state).toMatchObject({ hasLoadedChannels: true, hasLoadedOrganizations: true, currentOrgName: "Acme", channelLoadError: null });
    expect(state.orgMembers.map((m) => [m.id, m.presence])).toEqual([["u1", "unknown"], ["u2", "unknown"]]);
    expect(state.presence).toEqual({ u2: "online" });
    expect(t.chatApi.queryPresence).toHaveBeenCalledWith("tok", ["u1", "u2"]);
    expect(state.currentUser).toMatchObject({ email: "a@x.test" });
    expect(t.connection.connect).toHaveBeenCalledWith("tok");
    expect(t.actions.selectChannel).toHaveBeenCalledWith("g");
    expect(t.channelStore.getState().channelId).toBe("g");
    expect(t.connection.joinChannel).toHaveBeenCalledWith("g");
  });

  it("selects nothing when only the assistant and direct messages exist", async () => {
    const t = setup({ channels: async () => ({ channels: [channel("a", { name: "Assistant" }), channel("d", { name: "DM-x", is_dm: true })] }) });
    await settle();
    expect(t.loader.state.hasLoadedChannels).toBe(true);
    expect(t.actions.selectChannel).not.toHaveBeenCalled();
    expect(t.inputs().channelId).toBeUndefined();
  });

  it("shows the channels after three 503 answers, without an error page", async () => {
    vi.useFakeTimers();
    let calls = 0;
    const t = setup({
      channels: async () => {
        calls += 1;
        if (calls <= 3) throw new OrbiskApiError("busy", 503);
        return { channels: [channel("g", { name: "general" })] };
      },
    });
    await vi.advanceTimersByTimeAsync(3_400);
    expect(t.loader.state).toMatchObject({ hasLoadedChannels: false, channelLoadError: null });
    await vi.advanceTimersByTimeAsync(200);
    expect(t.loader.state).toMatchObject({ hasLoadedChannels: true, channelLoadError: null });
    expect(t.loader.state.channels.map((c) => c.id)).toEqual(["g"]);
  });

  it.each([
    [new OrbiskApiError("bad", 400), { channelLoadError: "We could not load this workspace right now.", hasLoadedChannels: true }, false],
    [new OrbiskApiError("gone", 403), { channelLoadError: null, hasLoadedChannels: true, channels: [] }, false],
    [new OrbiskApiError("expired", 401), { hasLoadedChannels: false }, true],
  ])("handles a channel list failing with %s at once", async (error, expected, sessionInvalid) => {
    const t = setup({ channels: async () => Promise.reject(error) });
    await settle();
    expect(t.chatApi.listChannels).toHaveBeenCalledTimes(1);
    expect(t.loader.state).toMatchObject(expected);
    expect(vi.mocked(t.actions.handleSessionInvalid).mock.calls.length > 0).toBe(sessionInvalid);
  });

  it.each([
    ["a 503 on every attempt", () => json(503, { error: "busy" })],
    ["a network failure on every attempt", (): Response => {
      throw new TypeError("Failed to fetch");
    }],
  ])("keeps the workspace when the workspace list fails with %s, and loads it on Try Again", async (_name, failure) => {
    vi.useFakeTimers();
    let failing = true;
    const t = setup({ orgsFailure: () => (failing ? failure() : undefined) });
    await vi.advanceTimersByTimeAsync(5_000);
    expect(t.loader.state).toMatchObject({
      hasLoadedOrganizations: false,
      userOrganizations: [],
      workspaceListError: "We could not load your workspaces right now.",
      hasLoadedChannels: true,
    });
    expect(t.loader.isActiveOrgAccessible).toBe(true);
    expect(t.actions.clearSelection).not.toHaveBeenCalled();
    expect(t.channelStore.getState().channelId).toBe("g");

    failing = false;
    t.loader.retryWorkspaceLoad();
    await vi.advanceTimersByTimeAsync(100);
    expect(t.loader.state).toMatchObject({ hasLoadedOrganizations: true, workspaceListError: null, isRetryingWorkspaceLoad: false });
    expect(t.loader.state.userOrganizations.map((org) => org.id)).toEqual(["o1"]);
  });

  it("drops the workspace when the workspace list does not hold it", async () => {
    const t = setup({ orgs: [{ id: "o2", name: "Other", role: "member" }] });
    t.feed({ channelId: "g" });
    await settle();
    expect(t.loader.isActiveOrgAccessible).toBe(false);
    expect(t.loader.state).toMatchObject({ channels: [], orgMembers: [], currentOrgName: "Orbisk" });
    expect(t.actions.clearSelection).toHaveBeenCalled();
    expect(t.connection.disconnect).toHaveBeenCalled();
    expect(t.channelStore.getState().channelId).toBeNull();
  });

  it("drops a channel list that answers after the workspace changed", async () => {
    let release: (value: { channels: Channel[] }) => void = () => undefined;
    const t = setup({ channels: () => new Promise((resolve) => (release = resolve)) });
    await settle();
    t.feed({ orgId: "o2" });
    await settle();
    release({ channels: [channel("old", { name: "general" })] });
    await settle();
    expect(t.loader.state.channels).toEqual([]);
  });

  it("marks an opened channel read once and keeps older unread counts at 0", async () => {
    const t = setup({ channels: async () => ({ channels: [channel("g", { name: "general" }), channel("c", { unread_count: 5, last_message_id: 120 })] }) });
    await settle();
    t.feed({ channelId: "c" });
    await settle();
    expect(t.receipts).toEqual([["c", { timestamp: 1_000_000, lastReadSeq: 120 }]]);
    const unread = () => t.loader.state.channels.find((c) => c.id === "c")?.unread_count;
    expect(unread()).toBe(0);
    t.callbacks.emit("unread", "c", 5, 120);
    expect(unread()).toBe(0);
    t.callbacks.emit("unread", "g", 2, 121);
    expect(t.loader.state.channels.find((c) => c.id === "g")?.unread_count).toBe(2);
    t.callbacks.emit("message", "c", { id: 125, user_id: "u2", text: "<p>hi</p>", timestamp: 5 });
    await settle();
    expect(unread()).toBe(0);
    expect(t.receipts).toEqual([
      ["c", { timestamp: 1_000_000, lastReadSeq: 120 }],
      ["c", { timestamp: 1_000_000, lastReadSeq: 125 }],
    ]);
    // Once the user has moved on, counts newer than the read mark show again.
    t.feed({ channelId: "g" });
    await settle();
    t.callbacks.emit("unread", "c", 4, 125);
    expect(unread()).toBe(0);
    t.callbacks.emit("unread", "c", 3, 126);
    expect(unread()).toBe(3);
  });

  it("on every reconnect reloads the channel list and catches the open channel up from its synced mark", async () => {
    const message = (seq: number, userId = "u2"): WireMessage => ({ id: seq, user_id: userId, text: `m${seq}`, timestamp: seq });
    const t = setup({ bootstrap: async () => ({ messages: [message(50)], hasMore: false, latestSeq: 50 }) });
    await settle();
    expect(t.afterSeq.mock.calls.map((call) => call[2])).toEqual([50]);
    // The user's own send, answered over HTTP while the socket was down: newer than what was missed.
    t.channelStore.getState().addMessage({
      id: "70", text: "", userId: "u1", timestamp: 70, messageSeq: 70, edited: false, deleted: false, attachments: [],
      isBot: false, botName: null, botAvatarUrl: null, reactions: [], threadCount: 0, threadParticipantIds: [],
    });
    t.afterSeq.mockResolvedValueOnce({ messages: [message(60), message(70, "u1")] });
    const listCalls = t.chatApi.listChannels.mock.calls.length;
    const refreshed = vi.fn();
    t.loader.refreshListeners.add(refreshed);
    t.reconnect.run(() => undefined);
    await settle();
    expect(t.chatApi.listChannels.mock.calls.length).toBe(listCalls + 1);
    expect(refreshed).toHaveBeenCalledTimes(1);
    expect(t.afterSeq.mock.calls.map((call) => [call[1], call[2]])).toEqual([["g", 50], ["g", 50]]);
    expect(t.channelStore.getState().messageOrder).toEqual(["50", "60", "70"]);
    expect(t.receipts.at(-1)).toEqual(["g", { timestamp: 1_000_000, lastReadSeq: 70 }]);
    expect(t.loader.state.readMarks.get("g")).toBe(70);
  });

  it("lists a created channel once when the reload brought it first", async () => {
    const created = channel("n1", { created_at: "2024-03-01T00:00:00Z" });
    const t = setup({ channels: async () => ({ channels: [channel("g", { name: "general" }), created] }) });
    await settle();
    t.loader.channelCreated(created);
    await settle();
    expect(t.loader.state.channels.map((c) => c.id)).toEqual(["g", "n1"]);
    expect(t.actions.selectChannel).toHaveBeenLastCalledWith("n1");
  });

  it("lists a channel whose membership arrives while an older channel list is on its way", async () => {
    const general = channel("g", { name: "general" });
    const created = channel("n1", { created_at: "2024-03-01T00:00:00Z" });
    let answered: Channel[] = [general];
    const t = setup({ channels: async () => ({ channels: answered }) });
    await settle();
    let answerOlder: (value: { channels: Channel[] }) => void = () => undefined;
    t.chatApi.listChannels.mockImplementationOnce(() => new Promise((resolve) => (answerOlder = resolve)));
    t.reconnect.run(() => undefined);
    // The channel is created after the reconnect's list was read, and its membership arrives before that list does.
    answered = [general, created];
    t.callbacks.emit("channelMembershipAdded", "n1", "o1");
    t.callbacks.emit("channelMembershipAdded", "n1", "o1");
    answerOlder({ channels: [general] });
    await settle();
    expect(t.loader.state.channels.map((c) => c.id)).toEqual(["g", "n1"]);
    expect(t.chatApi.listChannels).toHaveBeenCalledTimes(3);
  });

  it("drops a direct message answered after the workspace changed", async () => {
    const t = setup();
    await settle();
    let answer: (value: { channel: Channel }) => void = () => undefined;
    t.chatApi.createDirectMessage.mockImplementation(() => new Promise((resolve) => (answer = resolve)));
    const opening = t.loader.createDirectMessage("u2");
    t.loader.beginWorkspaceSwitch("o2");
    t.feed({ orgId: "o2", channelId: undefined });
    await settle();
    answer({ channel: channel("dm1", { is_dm: true, name: "DM" }) });
    await opening;
    await settle();
    expect(t.loader.state.channels.some((c) => c.id === "dm1")).toBe(false);
    expect(t.actions.selectChannel).not.toHaveBeenCalledWith("dm1");
  });

  it("removes a deleted channel and clears the selection when it was open", async () => {
    const t = setup();
    await settle();
    t.callbacks.emit("channelDeleted", "g");
    await settle();
    expect(t.loader.state.channels.map((c) => c.id)).toEqual(["random"]);
    expect(t.actions.closeThreadPanel).toHaveBeenCalled();
    expect(t.actions.clearSelection).toHaveBeenCalled();
  });

  it("closes the connection and drops answers once the root goes away", async () => {
    const t = setup();
    t.loader.dispose();
    await settle();
    expect(t.connection.disconnect).toHaveBeenCalled();
    expect(t.loader.state.channels).toEqual([]);
  });
});

describe("a message arriving", () => {
  it.each([
    { where: "in the open channel of the focused window", target: "c", focused: true, receipt: true, badge: 0 },
    { where: "in the open channel of an unfocused window", target: "c", focused: false, receipt: false, badge: 1 },
    { where: "in another channel", target: "g", focused: true, receipt: false, badge: 1 },
  ])("$where: receipt sent $receipt, badge $badge", async ({ target, focused, receipt, badge }) => {
    const t = setup({ channels: async () => ({ channels: [channel("g", { name: "general" }), channel("c")] }) });
    t.feed({ channelId: "c", windowFocused: focused });
    await settle();
    t.receipts.length = 0;
    t.callbacks.emit("message", target, { id: 130, user_id: "u2", text: "<p>new</p>", timestamp: 5 });
    t.callbacks.emit("unread", target, 1, 130);
    await settle();
    expect(t.receipts).toEqual(receipt ? [[target, { timestamp: 1_000_000, lastReadSeq: 130 }]] : []);
    expect(t.loader.state.channels.find((c) => c.id === target)?.unread_count).toBe(badge);
  });

  it("reads the open channel once the window has the focus again", async () => {
    const t = setup({ channels: async () => ({ channels: [channel("g", { name: "general" }), channel("c")] }) });
    t.feed({ channelId: "c", windowFocused: false });
    await settle();
    t.callbacks.emit("message", "c", { id: 130, user_id: "u2", text: "<p>new</p>", timestamp: 5 });
    t.callbacks.emit("unread", "c", 1, 130);
    await settle();
    expect(t.receipts).toEqual([]);
    t.feed({ windowFocused: true });
    await settle();
    expect(t.receipts).toEqual([["c", { timestamp: 1_000_000, lastReadSeq: 130 }]]);
    expect(t.loader.state.channels.find((c) => c.id === "c")?.unread_count).toBe(0);
  });
});
