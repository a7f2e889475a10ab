/**
 * The send flow against the real orbisk-service when the answer to a post is
 * lost after the service stored the message: sending it again must not store
 * it twice.
 */
import { afterAll, beforeAll, expect, it, vi } from "vitest";
import { eventually, twoMemberWorkspace, type TwoMemberWorkspace } from "../../realtime/testing/service-fixture";
import { ChatApiClient } from "../chat-api/client";
import { createChannelStore, type ChannelStore } from "../store";
import { TEMP_ID_PREFIX } from "../store/types";
import { createSendingFlows, type SendingFlows } from "./sending-flows";

let ws: TwoMemberWorkspace;
let api: ChatApiClient;

beforeAll(async () => {
  ws = await twoMemberWorkspace();
  api = new ChatApiClient(ws.service.chatApiUrl);
}, 30_000);

afterAll(async () => {
  await ws?.service.stop();
});

async function storedTexts(): Promise<string[]> {
  const page = await api.fetchChannelMessagesAfterSeq(ws.bob.token, ws.generalId, 0, 200);
  return (page.messages ?? []).map((message) => String(message.text));
}

interface Setup {
  store: ChannelStore;
  flows: SendingFlows;
  network: { online: boolean };
  /** Whether the first answer has been lost yet. */
  lost(): boolean;
}

/** Bob's send flow on the general channel; the first post reaches the service but its answer is lost. */
async function setup(whenLost: (network: { online: boolean }) => void): Promise<Setup> {
  const network = { online: true };
  let lose = true;
  const store = createChannelStore({ api, cdnBaseUrl: ws.service.cdnBaseUrl });
  await store.getState().bootstrap(ws.generalId, ws.bob.token, ws.bob.userId);
  const flows = createSendingFlows({
    api: {
      addMessage: async (...args: Parameters<ChatApiClient["addMessage"]>) => {
        const answer = await api.addMessage(...args);
        if (!lose) return answer;
        lose = false;
        whenLost(network);
        throw new TypeError("Failed to fetch");
      },
      editMessage: (...args) => api.editMessage(...args),
      deleteMessage: (...args) => api.deleteMessage(...args),
    },
    store,
    mutations: { sendMutation: () => undefined },
    token: () => ws.bob.token,
    userId: () => ws.bob.userId,
    isOnline: () => network.online,
    newId: () => crypto.randomUUID(),
    now: Date.now,
    alert: () => undefined,
    cdnBaseUrl: ws.service.cdnBaseUrl,
  });
  return { store, flows, network, lost: () => !lose };
}

const pendingIds = (store: ChannelStore) => store.getState().messageOrder.filter((id) => id.startsWith(TEMP_ID_PREFIX));

it.each([
  [
    "the row fails and the user presses Retry",
    () => undefined,
    async ({ store, flows }: Setup) => {
      const failed = () => pendingIds(store).find((id) => store.getState().messages.get(id)?._failed === true);
      await eventually(() => failed() !== undefined, "the failed row");
      expect(flows.retry(failed() as string)).toBe(true);
    },
  ],
  [
    "the network went away with the answer and the outbox sends it again",
    (network: { online: boolean }) => {
      network.online = false;
    },
    async ({ flows, network, lost }: Setup) => {
      await eventually(lost, "the lost answer");
      network.online = true;
      await flows.resume();
    },
  ],
])("stores a message once when %s", async (_case, whenLost, sendAgain) => {
  for (const level of ["info", "warn", "error"] as const) vi.spyOn(console, level).mockImplementation(() => undefined);
  const text = `<p>once ${crypto.randomUUID()}</p>`;
  const setupDone = await setup(whenLost);
  const { store, flows } = setupDone;
  expect(flows.send({ channelId: ws.generalId, userId: ws.bob.userId, text })).toBe(true);
  await sendAgain(setupDone);
  await eventually(() => pendingIds(store).length === 0, "the confirmed row");

  expect((await storedTexts()).filter((stored) => stored === text)).toHaveLength(1);
  const shown = store.getState().messageOrder.map((id) => store.getState().messages.get(id)?.text);
  expect(shown.filter((shownText) => shownText === text)).toHaveLength(1);
}, 30_000);
