import { describe, expect, it, vi } from "vitest";
import { OrbiskApiError } from "../../service/errors";
import { createThreadController, THREAD_CACHE_FRESH_MS, type ThreadApi, type ThreadPage } from "./thread-controller";

const wire = (id: number, parent = 10, fields: Record<string, unknown> = {}) => ({
  id,
  parent_message_id: parent,
  user_id: "u2",
  text: `<p>${id}</p>`,
  timestamp: 1_000 + id,
  ...fields,
});

/** A service edge whose answers the test settles by hand. */
function fakeApi() {
  const pages: { parent: string; before?: string; resolve(page: ThreadPage): void; reject(error: unknown): void }[] = [];
  const api: ThreadApi = {
    fetchThreadPage: vi.fn(
      (_token: string | null, _channel: string, parent: string, query: { limit: number; before?: string }) =>
        new Promise<ThreadPage>((resolve, reject) => pages.push({ parent, before: query.before, resolve, reject })),
    ),
    addThreadReply: vi.fn(() => Promise.resolve(wire(99, 10, { user_id: "me", text: "<p>mine</p>" }))),
    editThreadReply: vi.fn(() => Promise.resolve()),
    deleteThreadReply: vi.fn(() => Promise.resolve()),
  };
  return { api, pages };
}

function setup() {
  let clock = 50_000;
  const { api, pages } = fakeApi();
  const controller = createThreadController({ api, now: () => clock, newId: () => "n1", cdnBaseUrl: "http://cdn" });
  const ids = () => controller.store.getState().thread?.replies.map((reply) => reply.id);
  return { controller, api, pages, ids, advance: (ms: number) => (clock += ms) };
}

describe("thread controller", () => {
  it("shows a thread reopened within 15 s from its cache without asking, and asks again after", async () => {
    const { controller, api, pages, ids, advance } = setup();
    controller.open({ channelId: "c1", messageId: "10", messageText: "<p>q</p>" });
    expect(controller.store.getState().thread?.loading).toBe(true);
    const loading = controller.load("tok", "me");
    pages[0]?.resolve({ threads: [wire(1), wire(2)], hasMore: false, total: 2 });
    await loading;
    controller.close();

    advance(THREAD_CACHE_FRESH_MS - 1);
    controller.open({ channelId: "c1", messageId: "10", messageText: "<p>q</p>" });
    await controller.load("tok", "me");
    expect(ids()).toEqual(["1", "2"]);
    expect(controller.store.getState().thread?.loading).toBe(false);
    expect(api.fetchThreadPage).toHaveBeenCalledTimes(1);

    controller.close();
    advance(2);
    controller.open({ channelId: "c1", messageId: "10", messageText: "<p>q</p>" });
    void controller.load("tok", "me");
    expect(ids()).toEqual(["1", "2"]);
    expect(api.fetchThreadPage).toHaveBeenCalledTimes(2);
  });

  it("drops an answer for a thread the panel has left", async () => {
    const { controller, pages, ids } = setup();
    controller.open({ channelId: "c1", messageId: "10", messageText: "" });
    const first = controller.load("tok", "me");
    controller.open({ channelId: "c1", messageId: "20", messageText: "" });
    const second = controller.load("tok", "me");
    pages[1]?.resolve({ threads: [wire(5, 20)], hasMore: false, total: 1 });
    pages[0]?.resolve({ threads: [wire(1, 10)], hasMore: false, total: 1 });
    await Promise.all([first, second]);
    expect(controller.store.getState().selected?.messageId).toBe("20");
    expect(ids()).toEqual(["5"]);
  });

  it("keeps a reply sent while the page travels, and the echo makes it one reply", async () => {
    const { controller, pages, ids } = setup();
    controller.open({ channelId: "c1", messageId: "10", messageText: "" });
    const loading = controller.load("tok", "me");
    const sent = controller.send({ html: "<p>mine</p>", token: "tok", userId: "me" });
    expect(ids()).toEqual(["temp-thread-n1"]);
    controller.apply({ type: "thread-added", channelId: "c1", thread: wire(99, 10, { user_id: "me", text: "<p>mine</p>", timestamp: 50_100 }) });
    await sent;
    pages[0]?.resolve({ threads: [wire(1)], hasMore: false, total: 1 });
    await loading;
    expect(ids()).toEqual(["1", "99"]);
    expect(controller.store.getState().thread?.total).toBe(2);
  });

  it.each([
    ["a 410: the parent was deleted", new OrbiskApiError("The original message was deleted", 410), true, null],
    ["another failure keeps the list and shows the error", new OrbiskApiError("Failed to fetch threads", 500), false, "Failed to fetch threads"],
  ])("fetch failure, %s", async (_name, error, deleted, shown) => {
    const { controller, pages } = setup();
    controller.open({ channelId: "c1", messageId: "10", messageText: "" });
    const loading = controller.load("tok", "me");
    pages[0]?.reject(error);
    await loading;
    expect(controller.store.getState().thread).toMatchObject({ parentDeleted: deleted, error: shown, loading: false });
  });

  it("applies a socket change to a closed thread's cache, so a quick reopen is not stale", async () => {
    const { controller, pages, ids } = setup();
    controller.open({ channelId: "c1", messageId: "10", messageText: "" });
    const loading = controller.load("tok", "me");
    pages[0]?.resolve({ threads: [wire(1)], hasMore: false, total: 1 });
    await loading;
    controller.close();
    controller.apply({ type: "thread-added", channelId: "c1", thread: wire(2) });
    controller.apply({ type: "thread-added", channelId: "c2", thread: wire(3) });
    controller.open({ channelId: "c1", messageId: "10", messageText: "" });
    expect(ids()).toEqual(["1", "2"]);
  });

  it("pages back from the oldest listed reply", async () => {
    const { controller, pages, ids } = setup();
    controller.open({ channelId: "c1", messageId: "10", messageText: "" });
    const loading = controller.load("tok", "me");
    pages[0]?.resolve({ threads: [wire(7), wire(8)], hasMore: true, total: 4 });
    await loading;
    const older = controller.loadOlder();
    expect(pages[1]?.before).toBe("7");
    pages[1]?.resolve({ threads: [wire(5), wire(6)], hasMore: false, total: 4 });
    expect(await older).toBe(true);
    expect(ids()).toEqual(["5", "6", "7", "8"]);
    expect(controller.store.getState().thread?.hasMore).toBe(false);
  });
});
