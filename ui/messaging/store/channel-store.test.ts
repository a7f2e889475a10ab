import { beforeEach, describe, expect, it, vi } from "vitest";
import { OrbiskApiError } from "../../service/errors";
import type { BootstrapAnswer, MessagePage } from "../chat-api/client";
import type { WireMessage } from "../chat-api/wire";
import { createChannelStore, type ChannelStore } from "./channel-store";
import { normaliseMessage } from "./normalize";
import type { Message } from "./types";

interface Call {
  kind: "bootstrap" | "older" | "after";
  channelId: string;
  arg?: unknown;
  resolve: (value: BootstrapAnswer | MessagePage) => void;
  reject: (error: unknown) => void;
}

/** The chat API as the store sees it; every answer is released by the test. */
function fakeApi() {
  const calls: Call[] = [];
  const call = (kind: Call["kind"], channelId: string, arg?: unknown) =>
    new Promise<BootstrapAnswer | MessagePage>((resolve, reject) => calls.push({ kind, channelId, arg, resolve, reject }));
  return {
    calls,
    api: {
      fetchChannelBootstrap: (_t: unknown, channelId: string) => call("bootstrap", channelId),
      fetchOlderChannelMessages: (_t: unknown, channelId: string, options: unknown) => call("older", channelId, options),
      fetchChannelMessagesAfterSeq: (_t: unknown, channelId: string, afterSeq: number) => call("after", channelId, afterSeq),
    },
    /** Answers the oldest pending call of this kind. */
    answer(kind: Call["kind"], value: BootstrapAnswer | MessagePage, channelId?: string) {
      const index = calls.findIndex((c) => c.kind === kind && (channelId === undefined || c.channelId === channelId));
      if (index === -1) throw new Error(`no pending ${kind} call`);
      const [pending] = calls.splice(index, 1);
      pending?.resolve(value);
    },
    fail(kind: Call["kind"], error: unknown) {
      const index = calls.findIndex((c) => c.kind === kind);
      const [pending] = calls.splice(index, 1);
      pending?.reject(error);
    },
  };
}

const wire = (id: number, extra: Record<string, unknown> = {}): WireMessage => ({
  id, user_id: "u2", text: `m${id}`, timestamp: 1_000 + id, ...extra,
});
const wires = (from: number, to: number) => Array.from({ length: to - from + 1 }, (_, i) => wire(from + i));
const flush = () => new Promise((resolve) => setTimeout(resolve, 0));
const order = (store: ChannelStore) => [...store.getState().messageOrder];

let fake: ReturnType<typeof fakeApi>;
let store: ChannelStore;

beforeEach(() => {
  for (const level of ["warn", "error"] as const) vi.spyOn(console, level).mockImplementation(() => undefined);
  fake = fakeApi();
  store = createChannelStore({ api: fake.api as never, cdnBaseUrl: "http://cdn.test" });
});

async function openWith(channelId: string, page: WireMessage[], extra: Partial<BootstrapAnswer> = {}) {
  const done = store.getState().bootstrap(channelId, "tok", "me");
  fake.answer("bootstrap", { messages: page, hasMore: true, ...extra }, channelId);
  await flush();
  if (fake.calls.some((c) => c.kind === "after")) fake.answer("after", { messages: [] }, channelId);
  await done;
}

describe("bootstrap", () => {
  it("shows loading, then the page in order, then catches up from the latest sequence", async () => {
    const done = store.getState().bootstrap("c1", "tok", "me");
    expect(store.getState()).toMatchObject({ channelId: "c1", loading: true, currentUserId: "me" });
    fake.answer("bootstrap", { messages: [wire(3), wire(1), wire(2)], hasMore: false, latestSeq: 3 });
    await flush();
    expect(store.getState()).toMatchObject({ loading: false, hasMoreMessages: false });
    expect(order(store)).toEqual(["1", "2", "3"]);
    expect(fake.calls.map((c) => [c.kind, c.arg])).toEqual([["after", 3]]);
    fake.answer("after", { messages: [wire(4)] });
    await done;
    expect(order(store)).toEqual(["1", "2", "3", "4"]);
    expect(store.getState().channelCache.get("c1")?.messageOrder).toEqual(order(store));
  });

  it("opens a cached channel with sequences at once and asks only for newer messages", async () => {
    await openWith("c1", wires(1, 3));
    await openWith("c2", wires(10, 11));
    const done = store.getState().bootstrap("c1", "tok", "me");
    expect(order(store)).toEqual(["1", "2", "3"]);
    expect(store.getState().loading).toBe(false);
    expect(fake.calls.map((c) => [c.kind, c.channelId, c.arg])).toEqual([["after", "c1", 3]]);
    fake.answer("after", { messages: [] });
    await done;
  });

  it("shows a cached channel without sequences and replaces it with a fresh bootstrap page", async () => {
    await openWith("c1", [{ id: "a", timestamp: 1 }, { id: "b", timestamp: 2 }]);
    await openWith("c2", []);
    const done = store.getState().bootstrap("c1", "tok", "me");
    expect(order(store)).toEqual(["a", "b"]);
    fake.answer("bootstrap", { messages: [{ id: "b", timestamp: 2 }, { id: "c", timestamp: 3 }] });
    await done;
    expect(order(store)).toEqual(["b", "c"]);
  });

  it.each([
    ["an empty channel", [], undefined],
    ["a channel with older messages", [wire(1), wire(2)], 2],
  ])("keeps messages that arrived while the page of %s travelled", async (_name, pageWires, latestSeq) => {
    const done = store.getState().bootstrap("c1", "tok", "me");
    store.getState().applyTimelineEvent({ type: "message", channelId: "c1", message: wire(5) } as never);
    store.getState().addMessage({ ...(normaliseMessage(wire(6), "me") as Message), id: "temp-x", messageSeq: undefined, _optimistic: true });
    fake.answer("bootstrap", { messages: pageWires, hasMore: false, latestSeq });
    await flush();
    if (fake.calls.some((c) => c.kind === "after")) fake.answer("after", { messages: [] });
    await done;
    expect(order(store)).toEqual([...pageWires.map((w) => String(w.id)), "5", "temp-x"]);
    expect(store.getState().channelCache.get("c1")?.messageOrder).toEqual(order(store));
  });

  it("drops a late answer of an older request after A → B → A", async () => {
    const first = store.getState().bootstrap("A", "tok", "me");
    const second = store.getState().bootstrap("B", "tok", "me");
    const third = store.getState().bootstrap("A", "tok", "me");
    fake.answer("bootstrap", { messages: [wire(1)] }, "A"); // the first A request, now stale
    await first;
    expect(store.getState().channelCache.has("A")).toBe(false);
    expect(order(store)).toEqual([]);
    fake.answer("bootstrap", { messages: [wire(1), wire(2)] }, "A");
    fake.answer("bootstrap", { messages: [wire(5)] }, "B");
    await flush();
    fake.calls.filter((c) => c.kind === "after").forEach((c) => c.resolve({ messages: [] }));
    await Promise.all([second, third]);
    expect(store.getState().channelId).toBe("A");
    expect(order(store)).toEqual(["1", "2"]);
    // B's answer came after B was left: it refreshes B's cache only.
    expect(store.getState().channelCache.get("B")?.messageOrder).toEqual(["5"]);
  });

  it("ignores the late answer for a channel the user already left", async () => {
    const done = store.getState().bootstrap("left", "tok", "me");
    store.getState().clear();
    fake.answer("bootstrap", { messages: [wire(1)] });
    await flush();
    expect(store.getState()).toMatchObject({ channelId: null, loading: false });
    expect(order(store)).toEqual([]);
    fake.calls.forEach((c) => c.resolve({ messages: [] }));
    await done;
  });

  it.each([
    ["with nothing cached", false, "Channel not found", 404],
    ["with a cached timeline", true, null, 404],
  ])("reports a failure %s", async (_case, cached, error, status) => {
    if (cached) {
      await openWith("c1", [{ id: "a", timestamp: 1 }]);
      store.getState().clear();
    }
    const done = store.getState().bootstrap("c1", "tok", "me");
    fake.fail("bootstrap", new OrbiskApiError("Channel not found", 404, { error: "Channel not found" }));
    await done;
    expect(store.getState()).toMatchObject({ loading: false, error, errorStatus: status });
    expect(order(store)).toEqual(cached ? ["a"] : []);
  });
});

describe("paging and catch-up", () => {
  it("prepends an older page once at a time and stops when the service has no more", async () => {
    await openWith("c1", wires(51, 60));
    const first = store.getState().loadOlderMessages("c1", "tok", 51);
    expect(await store.getState().loadOlderMessages("c1", "tok", 51)).toBe(false); // serialised
    expect(fake.calls).toHaveLength(1);
    expect(fake.calls[0]?.arg).toEqual({ beforeSeq: 51, limit: 50 });
    fake.answer("older", { messages: wires(1, 50), hasMore: false });
    expect(await first).toBe(true);
    expect(order(store)).toEqual(wires(1, 60).map((w) => String(w.id)));
    expect(store.getState()).toMatchObject({ loadingOlder: false, hasMoreMessages: false });
    expect(await store.getState().loadOlderMessages("c1", "tok", 1)).toBe(false);
    expect(fake.calls).toHaveLength(0);
  });

  it("merges one catch-up page without duplicates and answers the highest sequence", async () => {
    await openWith("c1", wires(1, 5));
    const pending = store.getState().catchUpMessages("c1", "tok", 5);
    fake.answer("after", { messages: [wire(5, { text: "edited" }), ...wires(6, 105)].slice(0, 100) });
    expect(await pending).toBe(104);
    expect(order(store)).toEqual(wires(1, 104).map((w) => String(w.id)));
    expect(store.getState().messages.get("5")?.text).toBe("edited");
    expect(fake.calls).toHaveLength(0); // no second page
  });

  it("asks for the next page while the service says more follow, so a long disconnect loses nothing", async () => {
    await openWith("c1", wires(1, 5));
    const pending = store.getState().catchUpMessages("c1", "tok", 5);
    fake.answer("after", { messages: wires(6, 105), hasMore: true });
    await flush();
    expect(fake.calls.map((c) => [c.kind, c.arg])).toEqual([["after", 105]]);
    fake.answer("after", { messages: wires(106, 130), hasMore: false });
    expect(await pending).toBe(130);
    expect(order(store)).toEqual(wires(1, 130).map((w) => String(w.id)));
    expect(fake.calls).toHaveLength(0);
  });

  it("catches up after a reconnect from the gap-free mark, past the user's own send answered meanwhile", async () => {
    const live = (id: number) => store.getState().applyTimelineEvent({ type: "message", channelId: "c1", message: wire(id) } as never);
    const mark = () => store.getState().syncMarks.get("c1");
    await openWith("c1", wires(1, 3));
    expect(mark()).toEqual({ seq: 3, live: true });
    live(4);
    expect(mark()).toEqual({ seq: 4, live: true });
    // The socket is down: 5 and 6 are missed; the user's own send is answered over HTTP as 7.
    store.getState().addMessage({ ...(normaliseMessage(wire(0, { user_id: "me", text: "mine" }), "me") as Message), id: "temp-1", _optimistic: true });
    store.getState().confirmOptimisticMessage("temp-1", normaliseMessage(wire(7, { user_id: "me", text: "mine" }), "me") as Message);
    expect(mark()).toEqual({ seq: 4, live: true });

    // Reconnected: the catch-up freezes the mark; a live event meanwhile does not move it past the gap.
    const first = store.getState().resync("c1", "tok");
    live(8);
    expect(mark()).toEqual({ seq: 4, live: false });
    expect(fake.calls.map((c) => [c.kind, c.arg])).toEqual([["after", 4]]);
    fake.fail("after", new TypeError("Failed to fetch"));
    expect(await first).toBe(0);
    live(9);
    expect(mark()).toEqual({ seq: 4, live: false });

    const second = store.getState().resync("c1", "tok");
    fake.answer("after", { messages: wires(5, 9), hasMore: false });
    expect(await second).toBe(9);
    expect(order(store)).toEqual(wires(1, 9).map((w) => String(w.id)));
    expect(mark()).toEqual({ seq: 9, live: true });
    live(10);
    expect(mark()).toEqual({ seq: 10, live: true });
  });

  it("reopens a cached channel from its mark, not from the newest message it holds", async () => {
    await openWith("c1", wires(1, 3));
    store.getState().addMessage(normaliseMessage(wire(20, { user_id: "me" }), "me") as Message);
    await openWith("c2", wires(30, 31));
    const reopened = store.getState().bootstrap("c1", "tok", "me");
    expect(fake.calls.map((c) => [c.kind, c.channelId, c.arg])).toEqual([["after", "c1", 3]]);
    fake.answer("after", { messages: [...wires(4, 5), wire(20, { user_id: "me" })] });
    await reopened;
    expect(order(store)).toEqual(["1", "2", "3", "4", "5", "20"]);
  });

  it("swallows a catch-up failure and keeps the timeline", async () => {
    await openWith("c1", wires(1, 2));
    const before = store.getState().messages;
    const pending = store.getState().catchUpMessages("c1", "tok", 2);
    fake.fail("after", new TypeError("Failed to fetch"));
    expect(await pending).toBe(0);
    expect(store.getState().messages).toBe(before);
  });
});

describe("sign-out", () => {
  const previousUser = [wire(90, { text: "the previous user's" })];

  it("drops a bootstrap answer from before the reset when the next user opens the same channel", async () => {
    void store.getState().bootstrap("c1", "tok-old", "me");
    store.getState().resetAll();
    const fresh = store.getState().bootstrap("c1", "tok-new", "next");
    fake.answer("bootstrap", { messages: previousUser, hasMore: false }, "c1");
    await flush();
    expect(order(store)).toEqual([]);
    fake.answer("bootstrap", { messages: [wire(1)], hasMore: false }, "c1");
    await flush();
    if (fake.calls.some((c) => c.kind === "after")) fake.answer("after", { messages: [] });
    await fresh;
    expect(order(store)).toEqual(["1"]);
  });

  it.each([
    ["a catch-up", (s: ChannelStore) => s.getState().catchUpMessages("c1", "tok-old", 3), "after" as const],
    ["an older-page", (s: ChannelStore) => s.getState().loadOlderMessages("c1", "tok-old", 1), "older" as const],
  ])("drops %s answer from before the reset", async (_name, start, kind) => {
    await openWith("c1", wires(1, 3));
    const pending = start(store);
    const [late] = fake.calls.splice(fake.calls.findIndex((c) => c.kind === kind), 1);
    store.getState().resetAll();
    await openWith("c1", wires(1, 2));
    late?.resolve({ messages: previousUser, hasMore: true });
    await pending;
    expect(order(store)).toEqual(["1", "2"]);
    expect(store.getState().channelCache.get("c1")?.messageOrder).toEqual(["1", "2"]);
  });
});

describe("optimistic messages", () => {
  const optimistic = (timestamp: number): Message => ({
    ...(normaliseMessage({ id: "temp-1", user_id: "me", text: "hello", timestamp }, "me") as Message),
    _optimistic: true,
  });
  const confirmed = (timestamp: number) => normaliseMessage({ id: 99, user_id: "me", text: "hello", timestamp }, "me") as Message;

  beforeEach(async () => {
    await openWith("c1", wires(1, 2));
  });

  it.each([
    ["answer first, then echo", ["answer", "echo"]],
    ["echo first, then answer", ["echo", "answer"]],
  ])("ends with one confirmed message: %s", (_case, steps) => {
    store.getState().addMessage(optimistic(10_000));
    for (const step of steps) {
      if (step === "answer") store.getState().confirmOptimisticMessage("temp-1", confirmed(10_500));
      else store.getState().applyTimelineEvent({ type: "message", channelId: "c1", message: { id: 99, user_id: "me", text: "hello", timestamp: "10500" } });
    }
    expect(order(store)).toEqual(["1", "2", "99"]);
    expect(store.getState().messages.get("99")?._optimistic).toBeUndefined();
  });

  it.each([
    [4_900, ["1", "2", "99"]],
    [5_000, ["1", "2", "temp-1", "99"]],
  ])("an echo %i ms after the optimistic send replaces it only within 5 s", (delta, expected) => {
    store.getState().addMessage(optimistic(10_000));
    store.getState().applyTimelineEvent({ type: "message", channelId: "c1", message: { id: 99, user_id: "me", text: "hello", timestamp: 10_000 + delta } });
    expect(order(store)).toEqual(expected);
  });

  it.each([
    ["addMessage", (m: Message) => store.getState().addMessage(m)],
    ["confirmOptimisticMessage", (m: Message) => {
      store.getState().addMessage(optimistic(10_000));
      store.getState().confirmOptimisticMessage("temp-1", m);
    }],
  ])("recomputes hasCurrentUser when %s brings reactions in", (_case, run) => {
    run({ ...confirmed(10_500), reactions: [{ emoji: "👍", count: 1, userIds: ["me"], hasCurrentUser: false }] });
    expect(store.getState().messages.get("99")?.reactions[0]?.hasCurrentUser).toBe(true);
  });

  it("marks a failed send and leaves unknown ids alone with a warning", () => {
    store.getState().addMessage(optimistic(10_000));
    store.getState().markMessageAsFailed("temp-1", "Failed to send message");
    expect(store.getState().messages.get("temp-1")).toMatchObject({ _optimistic: false, _failed: true, _error: "Failed to send message" });
    const before = store.getState();
    store.getState().markMessageAsFailed("temp-missing-id-xyz", "x");
    store.getState().updateMessage("404", { text: "x" });
    expect(store.getState()).toBe(before);
    expect(console.warn).toHaveBeenCalledWith("[ChannelStore] Cannot mark non-existent message as failed: temp-missing-id");
    expect(console.warn).toHaveBeenCalledWith("[ChannelStore] Cannot update non-existent message: 404");
  });
});

describe("live events", () => {
  beforeEach(async () => {
    await openWith("c1", [wire(1, { reactions_agg: [{ emoji: "👍", count: 1, userIds: ["u2"] }, { emoji: "✅", count: 1, userIds: ["u2"] }] }), wire(2)]);
  });

  it("keeps reaction order and appends a new emoji", () => {
    store.getState().applyTimelineEvent({
      type: "reaction-toggled", channelId: "c1", messageId: "1",
      reactions: [{ emoji: "🎉", count: 1, userIds: ["me"] }, { emoji: "✅", count: 2, userIds: ["u2", "me"] }, { emoji: "👍", count: 1, userIds: ["u2"] }],
    });
    expect(store.getState().messages.get("1")?.reactions.map((r) => [r.emoji, r.count, r.hasCurrentUser])).toEqual([
      ["👍", 1, false], ["✅", 2, true], ["🎉", 1, true],
    ]);
  });

  it("edits, deletes and counts thread replies on the open channel only", () => {
    const s = store.getState();
    s.applyTimelineEvent({ type: "message-edited", channelId: "c1", messageId: "2", text: "new" });
    s.applyTimelineEvent({ type: "thread-added", channelId: "c1", parentMessageId: "2", userId: "u5" });
    s.applyTimelineEvent({ type: "thread-added", channelId: "c1", parentMessageId: "2", userId: "u5" });
    s.applyTimelineEvent({ type: "message-deleted", channelId: "c1", messageId: "1" });
    const otherChannel = store.getState();
    s.applyTimelineEvent({ type: "message-deleted", channelId: "c9", messageId: "2" });
    s.applyTimelineEvent({ type: "message", channelId: "c9", message: wire(50) });
    expect(store.getState()).toBe(otherChannel);
    expect(order(store)).toEqual(["2"]);
    expect(store.getState().messages.get("2")).toMatchObject({ text: "new", edited: true, threadCount: 2, threadParticipantIds: ["u5"] });
  });

  it("never changes a record in place", () => {
    const before = store.getState().messages.get("2");
    const snapshot = structuredClone(before);
    store.getState().applyTimelineEvent({ type: "message-edited", channelId: "c1", messageId: "2", text: "new" });
    expect(before).toEqual(snapshot);
    expect(store.getState().messages.get("2")).not.toBe(before);
  });

  it("applies poll updates to whatever channel is open and merges transcode results", () => {
    store.getState().addMessage(normaliseMessage({ id: 3, timestamp: 5_000, attachments: [{ id: "a1", key: "k", transcode_status: "pending" }] }, "me") as Message);
    store.getState().applyTimelineEvent({ type: "message_updated", messageId: "2", blocks: '[{"type":"poll"}]', pollData: { options: [{ id: "o" }] } });
    store.getState().applyTimelineEvent({ type: "attachment-transcode-updated", channelId: "c1", attachmentId: "a1", fields: { transcodedUrl: "http://t", transcodeStatus: "done" }, messageIds: [] });
    expect(store.getState().messages.get("2")).toMatchObject({ blocks: [{ type: "poll" }], pollData: { options: [{ id: "o" }] } });
    expect(store.getState().messages.get("3")?.attachments[0]).toMatchObject({ transcodedUrl: "http://t", transcodeStatus: "done", key: "k" });
  });

  it("keeps the cache entry of the open channel equal to the timeline, and resetAll empties everything", () => {
    store.getState().applyTimelineEvent({ type: "message", channelId: "c1", message: wire(3) });
    const state = store.getState();
    expect(state.channelCache.get("c1")?.messages).toBe(state.messages);
    expect(state.channelCache.get("c1")?.messageOrder).toBe(state.messageOrder);
    store.getState().clear();
    expect(store.getState()).toMatchObject({ channelId: null, currentUserId: "me" });
    expect(store.getState().channelCache.size).toBe(1);
    store.getState().resetAll();
    expect(store.getState()).toMatchObject({ channelId: null, currentUserId: null, requestCounter: 0 });
    expect(store.getState().channelCache.size).toBe(0);
  });
});
