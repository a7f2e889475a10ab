// @vitest-environment jsdom
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { RealtimeConnection } from "../../realtime/connection";
import { createDispatcher } from "../../realtime/dispatcher";
import { eventually, twoMemberWorkspace, type TwoMemberWorkspace } from "../../realtime/testing/service-fixture";
import { ChatApiClient } from "../chat-api/client";
import { createChannelStore, timelineSinkOf, type ChannelStore } from "./channel-store";

let ws: TwoMemberWorkspace;
let api: ChatApiClient;

interface ServiceMessage {
  id: number;
  text: string;
}

/** Every message of the channel as the service holds it, oldest first. */
async function serviceTimeline(channelId: string, token: string): Promise<ServiceMessage[]> {
  const all: ServiceMessage[] = [];
  let after = 0;
  for (;;) {
    const page = await ws.service.chat<{ messages: ServiceMessage[] }>(
      `/channels/${channelId}/messages/paginated?afterSeq=${after}&limit=200`,
      { token },
    );
    if (page.messages.length === 0) return all;
    all.push(...page.messages);
    after = page.messages[page.messages.length - 1]?.id ?? after;
  }
}

async function createChannel(name: string): Promise<string> {
  const { channel } = await ws.service.chat<{ channel: { id: string | number } }>("/channels", {
    token: ws.alice.token,
    body: { name, isPublic: true, description: "" },
  });
  // A public channel holds every member of the workspace, Bob included.
  return String(channel.id);
}

async function post(channelId: string, count: number, prefix: string, batch = 10): Promise<void> {
  for (let start = 0; start < count; start += batch) {
    await Promise.all(
      Array.from({ length: Math.min(batch, count - start) }, (_, i) =>
        ws.service.chat(`/channels/${channelId}/messages`, { token: ws.alice.token, body: { text: `<p>${prefix} ${start + i}</p>` } }),
      ),
    );
  }
}

const visible = (store: ChannelStore) => {
  const { messages, messageOrder } = store.getState();
  return messageOrder.map((id) => ({ id: Number(id), text: messages.get(id)?.text }));
};

beforeAll(async () => {
  ws = await twoMemberWorkspace();
  api = new ChatApiClient(ws.service.chatApiUrl);
}, 30_000);

afterAll(async () => {
  await ws?.service.stop();
});

describe("channel store against orbisk-service", () => {
  it("opens a channel of 500 messages and pages back to the very first one", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const channelId = await createChannel("history");
    await post(channelId, 500, "history");
    const store = createChannelStore({ api, cdnBaseUrl: ws.service.cdnBaseUrl });
    await store.getState().bootstrap(channelId, ws.bob.token, ws.bob.userId);
    expect(store.getState().messageOrder.length).toBeGreaterThan(0);
    expect(store.getState().messageOrder.length).toBeLessThan(500);

    let pages = 0;
    while (store.getState().hasMoreMessages) {
      const oldest = Number(store.getState().messageOrder[0]);
      const loaded = await store.getState().loadOlderMessages(channelId, ws.bob.token, oldest);
      pages += 1;
      if (!loaded) break;
      expect(pages).toBeLessThan(50);
    }
    const truth = await serviceTimeline(channelId, ws.bob.token);
    expect(truth).toHaveLength(500);
    expect(visible(store)).toEqual(truth.map(({ id, text }) => ({ id, text })));
    expect(store.getState()).toMatchObject({ loadingOlder: false, hasMoreMessages: false });
  }, 120_000);

  it("after a dropped socket, catches up the 30 messages posted meanwhile: no gap, no duplicate, in order", async () => {
    for (const level of ["info", "warn", "error"] as const) vi.spyOn(console, level).mockImplementation(() => undefined);
    const channelId = await createChannel("live");
    await post(channelId, 5, "early");
    const store = createChannelStore({ api, cdnBaseUrl: ws.service.cdnBaseUrl });
    let online = true;
    const connection = new RealtimeConnection({
      url: ws.service.chatWsUrl,
      dispatch: createDispatcher({ timeline: timelineSinkOf(store), board: () => undefined, notify: () => undefined }),
      isOnline: () => online,
    });
    let authentications = 0;
    connection.addReconnectListener(() => {
      authentications += 1;
      // What the workspace loader does on every reconnect: catch the open channel up.
      void store.getState().resync(channelId, ws.bob.token);
    });
    await store.getState().bootstrap(channelId, ws.bob.token, ws.bob.userId);
    connection.connect(ws.bob.token);
    connection.joinChannel(channelId);
    await eventually(() => authentications === 1, "authentication");
    await post(channelId, 3, "live", 1);
    await eventually(() => store.getState().messageOrder.length === 8, "three live messages");

    // The network goes away: the socket drops and reconnecting waits for the network.
    online = false;
    (connection as unknown as { socket: WebSocket }).socket.close();
    await eventually(() => connection.connectionState === "offline", "the connection to wait offline");
    await post(channelId, 30, "missed");
    expect(store.getState().messageOrder).toHaveLength(8);

    online = true;
    connection.handleBrowserOnline();
    await eventually(() => authentications === 2, "re-authentication");
    await eventually(() => store.getState().messageOrder.length === 38, "the catch-up");
    await post(channelId, 2, "after", 1);
    await eventually(() => store.getState().messageOrder.length === 40, "live messages after the reconnect");

    const truth = await serviceTimeline(channelId, ws.bob.token);
    expect(visible(store)).toEqual(truth.map(({ id, text }) => ({ id, text })));
    expect(new Set(store.getState().messageOrder).size).toBe(40);
    connection.disconnect();
  }, 60_000);
});
