import { beforeEach, describe, expect, it, vi, type Mock } from "vitest";
import { OrbiskApiError } from "../../service/errors";
import type { WireMessage } from "../chat-api/wire";
import { createChannelStore, type ChannelStore } from "../store";
import { createSendingFlows, EMPTY_EDIT, NO_TOKEN, type SendingFlows } from "./sending-flows";

interface Post {
  channelId: string;
  body: { text: string; attachmentIds?: string[] };
  clientMessageId?: string;
  resolve: (value: { message: WireMessage }) => void;
  reject: (error: unknown) => void;
}

const wire = (id: number, text: string, extra: Record<string, unknown> = {}): WireMessage => ({
  id, user_id: "me", text, timestamp: 10_000 + id, ...extra,
});
const settle = async () => {
  for (let i = 0; i < 8; i += 1) await Promise.resolve();
};

let store: ChannelStore;
let flows: SendingFlows;
let posts: Post[];
let env: { online: boolean; token: string | null };
type EditFn = (token: unknown, channelId: string, messageId: string, text: string) => Promise<void>;
type DeleteFn = (token: unknown, channelId: string, messageId: string) => Promise<void>;
let api: { editMessage: Mock<EditFn>; deleteMessage: Mock<DeleteFn> };
let mutations: { channelId: string; update: unknown }[];
let alerts: string[];
let ids: number;

const texts = () => store.getState().messageOrder.map((id) => store.getState().messages.get(id)?.text);
const answerNext = (id: number) => {
  const post = posts.shift() as Post;
  post.resolve({ message: wire(id, post.body.text) });
};

async function open(channelId: string, page: WireMessage[] = []) {
  const done = store.getState().bootstrap(channelId, "tok", "me");
  await settle();
  return done.then(() => page);
}

beforeEach(async () => {
  for (const level of ["info", "warn", "error"] as const) vi.spyOn(console, level).mockImplementation(() => undefined);
  posts = [];
  mutations = [];
  alerts = [];
  ids = 0;
  env = { online: true, token: "tok" };
  const bootstrapAnswers: Record<string, WireMessage[]> = { c1: [wire(1, "<p>hello</p>", { user_id: "other" })], c2: [] };
  store = createChannelStore({
    api: {
      fetchChannelBootstrap: async (_t, channelId) => ({ messages: bootstrapAnswers[channelId] ?? [], hasMore: false }),
      fetchOlderChannelMessages: async () => ({ messages: [] }),
      fetchChannelMessagesAfterSeq: async () => ({ messages: [] }),
    },
    cdnBaseUrl: "http://cdn.test",
  });
  api = { editMessage: vi.fn<EditFn>(async () => undefined), deleteMessage: vi.fn<DeleteFn>(async () => undefined) };
  flows = createSendingFlows({
    api: {
      addMessage: (_t, channelId, body, clientMessageId) =>
        new Promise((resolve, reject) => posts.push({ channelId, body, clientMessageId, resolve, reject })),
      editMessage: api.editMessage,
      deleteMessage: api.deleteMessage,
    },
    store,
    mutations: { sendMutation: (channelId, update) => mutations.push({ channelId, update }) },
    token: () => env.token,
    userId: () => "me",
    isOnline: () => env.online,
    newId: () => `id${++ids}`,
    now: () => 10_500,
    alert: (text) => alerts.push(text),
    cdnBaseUrl: "http://cdn.test",
  });
  await open("c1");
});

describe("send", () => {
  it.each([
    ["no channel", { channelId: null, userId: "me", text: "<p>hi</p>" }],
    ["no user", { channelId: "c1", userId: null, text: "<p>hi</p>" }],
    ["an empty document", { channelId: "c1", userId: "me", text: "<p></p>" }],
    ["only white space", { channelId: "c1", userId: "me", text: "<p>  &nbsp;</p>" }],
  ])("sends nothing with %s", async (_name, input) => {
    expect(flows.send(input)).toBe(false);
    await settle();
    expect(posts).toHaveLength(0);
    expect(texts()).toEqual(["<p>hello</p>"]);
  });

  it("shows the trimmed message at once and replaces it with the service's record", async () => {
    expect(flows.send({ channelId: "c1", userId: "me", text: "  <p>hi</p> " })).toBe(true);
    const optimistic = store.getState().messages.get("temp-id1");
    expect(optimistic).toMatchObject({ text: "<p>hi</p>", userId: "me", timestamp: 10_500, _optimistic: true });
    await settle();
    expect(posts[0]?.body).toEqual({ text: "<p>hi</p>" });
    answerNext(7);
    await settle();
    expect(store.getState().messageOrder).toEqual(["1", "7"]);
    expect(store.getState().messages.get("7")?._optimistic).toBeUndefined();
  });

  it.each(["echo first", "answer first"])("keeps exactly two messages for two equal texts (%s)", async (race) => {
    flows.send({ channelId: "c1", userId: "me", text: "<p>same</p>" });
    flows.send({ channelId: "c1", userId: "me", text: "<p>same</p>" });
    const echo = (id: number) =>
      store.getState().applyTimelineEvent({ type: "message", channelId: "c1", message: wire(id, "<p>same</p>") } as never);
    for (const id of [2, 3]) {
      await settle();
      if (race === "echo first") echo(id);
      answerNext(id);
      await settle();
      if (race === "answer first") echo(id);
    }
    expect(store.getState().messageOrder).toEqual(["1", "2", "3"]);
  });

  it("marks a refused message failed with the service's reason, and a retry confirms it in its place", async () => {
    flows.send({ channelId: "c1", userId: "me", text: "<p>long</p>" });
    await settle();
    posts.shift()?.reject(new OrbiskApiError("Message is too long", 400));
    await settle();
    expect(store.getState().messages.get("temp-id1")).toMatchObject({ _failed: true, _optimistic: false, _error: "Message is too long" });
    expect(console.error).toHaveBeenCalledWith("[handleSendMessage] Failed to send message:", expect.any(OrbiskApiError));

    expect(flows.retry("temp-id1")).toBe(true);
    expect(store.getState().messages.get("temp-id1")).toMatchObject({ _failed: false, _optimistic: true, _error: undefined });
    await settle();
    expect(posts[0]?.body.text).toBe("<p>long</p>");
    answerNext(9);
    await settle();
    expect(store.getState().messageOrder).toEqual(["1", "9"]);
  });

  it("names every attempt of a message with its first id, so the service stores a resent one once", async () => {
    const attempts: (string | undefined)[] = [];
    flows.send({ channelId: "c1", userId: "me", text: "<p>a</p>" });
    await settle();
    attempts.push(posts[0]?.clientMessageId);
    posts.shift()?.reject(new OrbiskApiError("Service unavailable", 503));
    await settle();
    flows.retry("temp-id1");
    await settle();
    attempts.push(posts[0]?.clientMessageId);
    answerNext(5);
    flows.send({ channelId: "c1", userId: "me", text: "<p>b</p>" });
    await settle();
    attempts.push(posts[0]?.clientMessageId);
    expect(attempts).toEqual(["temp-id1", "temp-id1", "temp-id2"]);
  });

  it("logs a failed retry and falls back to its own text", async () => {
    flows.send({ channelId: "c1", userId: "me", text: "<p>x</p>" });
    await settle();
    posts.shift()?.reject(new Error(""));
    await settle();
    expect(store.getState().messages.get("temp-id1")?._error).toBe("Unknown error");
    flows.retry("temp-id1");
    await settle();
    posts.shift()?.reject(new Error(""));
    await settle();
    expect(store.getState().messages.get("temp-id1")?._error).toBe("Failed to send message");
    expect(console.error).toHaveBeenCalledWith("[handleRetryMessage] Retry failed:", expect.any(Error));
  });

  it.each([
    ["a confirmed message", "1"],
    ["an unknown id", "temp-nope"],
  ])("does not retry %s", (_name, id) => {
    expect(flows.retry(id)).toBe(false);
  });

  it("fails the message with the session text when no token is stored", async () => {
    env.token = null;
    flows.send({ channelId: "c1", userId: "me", text: "<p>x</p>" });
    await settle();
    expect(store.getState().messages.get("temp-id1")?._error).toBe(NO_TOKEN);
  });

  it("holds messages written offline and sends them in order, once, when the network is back", async () => {
    env.online = false;
    for (const n of [1, 2, 3]) flows.send({ channelId: "c1", userId: "me", text: `<p>${n}</p>` });
    await settle();
    expect(posts).toHaveLength(0);
    expect(texts()).toEqual(["<p>hello</p>", "<p>1</p>", "<p>2</p>", "<p>3</p>"]);
    env.online = true;
    const resumed = flows.resume();
    void flows.resume();
    for (const id of [11, 12, 13]) {
      await settle();
      expect(posts).toHaveLength(1);
      answerNext(id);
    }
    await resumed;
    expect(store.getState().messageOrder).toEqual(["1", "11", "12", "13"]);
    expect(texts()).toEqual(["<p>hello</p>", "<p>1</p>", "<p>2</p>", "<p>3</p>"]);
  });

  it("confirms a message in its channel's cache when another channel was opened meanwhile", async () => {
    flows.send({ channelId: "c1", userId: "me", text: "<p>bye</p>" });
    await settle();
    await open("c2");
    answerNext(20);
    await settle();
    const cached = store.getState().channelCache.get("c1");
    expect(cached?.messageOrder).toEqual(["1", "20"]);
    expect(store.getState().messageOrder).toEqual([]);
  });

  it("adds a message with attachments only from the answer, and only while its channel is open", async () => {
    flows.send({ channelId: "c1", userId: "me", text: "<p></p>", attachmentIds: ["f1"] });
    expect(store.getState().messageOrder).toEqual(["1"]);
    await settle();
    expect(posts[0]?.body).toEqual({ text: "<p></p>", attachmentIds: ["f1"] });
    answerNext(30);
    await settle();
    expect(store.getState().messageOrder).toEqual(["1", "30"]);

    flows.send({ channelId: "c1", userId: "me", text: "<p>b</p>", attachmentIds: ["f2"] });
    await settle();
    await open("c2");
    answerNext(31);
    await settle();
    expect(store.getState().messageOrder).toEqual([]);
  });

  it("alerts when a message with attachments fails", async () => {
    flows.send({ channelId: "c1", userId: "me", text: "<p>a</p>", attachmentIds: ["f1"] });
    await settle();
    posts.shift()?.reject(new OrbiskApiError("Attachment not found", 400));
    await settle();
    expect(alerts).toEqual(["Failed to send message: Attachment not found"]);
  });

  it("keeps the files of a message that failed on a failed row, whose Retry sends them again", async () => {
    const photo = { id: "f1", key: "k1", url: "http://cdn.test/k1", name: "photo.png", size: 3, contentType: "image/png", bucket: "uploads", uploadedBy: "me", uploadedAt: null, transcodedUrl: null, transcodedContentType: null, transcodeStatus: null, transcodeError: null };
    flows.send({ channelId: "c1", userId: "me", text: "<p>look</p>", attachmentIds: ["f1"], attachments: [photo] });
    await settle();
    posts.shift()?.reject(new OrbiskApiError("Service unavailable", 503));
    await settle();
    const order = store.getState().messageOrder;
    expect(order).toEqual(["1", "temp-id2"]);
    expect(store.getState().messages.get("temp-id2")).toMatchObject({ _failed: true, _error: "Service unavailable", text: "<p>look</p>", attachments: [photo], _attachmentIds: ["f1"] });

    expect(flows.retry("temp-id2")).toBe(true);
    await settle();
    expect(posts[0]?.body).toEqual({ text: "<p>look</p>", attachmentIds: ["f1"] });
    posts.shift()?.resolve({ message: wire(40, "<p>look</p>", { attachments: [{ id: "f1", key: "k1", name: "photo.png", content_type: "image/png" }] }) });
    await settle();
    expect(store.getState().messageOrder).toEqual(["1", "40"]);
    expect(store.getState().messages.get("40")?.attachments.map((a) => a.name)).toEqual(["photo.png"]);
  });
});

describe("edit and delete", () => {
  it("posts the edit as written, even unchanged, and leaves the timeline to the event", async () => {
    await expect(flows.edit("c1", "1", " <p>hello</p>")).resolves.toBe("sent");
    expect(api.editMessage).toHaveBeenCalledWith("tok", "c1", "1", " <p>hello</p>");
    expect(texts()).toEqual(["<p>hello</p>"]);
  });

  it.each([
    ["a blank text", { html: "<p> </p>", token: "tok" }, EMPTY_EDIT],
    ["no token", { html: "<p>x</p>", token: null }, NO_TOKEN],
  ])("refuses an edit with %s", async (_name, { html, token }, reason) => {
    env.token = token;
    await expect(flows.edit("c1", "1", html)).rejects.toThrow(reason);
    expect(api.editMessage).not.toHaveBeenCalled();
  });

  it("passes the service's reason on when an edit fails", async () => {
    api.editMessage.mockRejectedValueOnce(new OrbiskApiError("You can only edit your own messages", 403));
    await expect(flows.edit("c1", "1", "<p>x</p>")).rejects.toThrow("You can only edit your own messages");
    expect(console.error).toHaveBeenCalledWith("Failed to edit message:", expect.any(OrbiskApiError));
  });

  it("deletes through the service and leaves the timeline to the event", async () => {
    await expect(flows.remove("c1", "1")).resolves.toBe("sent");
    expect(api.deleteMessage).toHaveBeenCalledWith("tok", "c1", "1");
    expect(texts()).toEqual(["<p>hello</p>"]);
  });

  it("queues edits and deletes as socket mutations while offline", async () => {
    env.online = false;
    await expect(flows.edit("c1", "1", "<p>new</p>")).resolves.toBe("queued");
    await expect(flows.remove("c1", "1")).resolves.toBe("queued");
    expect(mutations).toEqual([
      { channelId: "c1", update: { op: "edit", messageId: "1", text: "<p>new</p>" } },
      { channelId: "c1", update: { op: "delete", messageId: "1" } },
    ]);
    expect(api.editMessage).not.toHaveBeenCalled();
    expect(api.deleteMessage).not.toHaveBeenCalled();
  });
});
