import { describe, expect, it, vi } from "vitest";
import { createChannelStore, ReactionLedger, type ChannelStore } from "../store";
import { sendReaction } from "./toggle-reaction";

async function openChannel(reactions: unknown[]): Promise<{ store: ChannelStore; ledger: ReactionLedger }> {
  const ledger = new ReactionLedger();
  const api = {
    fetchChannelBootstrap: vi.fn(async () => ({ messages: [{ id: 1, user_id: "ann", text: "<p>hi</p>", timestamp: 1, reactions_agg: reactions }], latestSeq: 1 })),
    fetchOlderChannelMessages: vi.fn(async () => ({ messages: [] })),
    fetchChannelMessagesAfterSeq: vi.fn(async () => ({ messages: [] })),
  };
  const store = createChannelStore({ api, cdnBaseUrl: "http://cdn", reactionLedger: ledger });
  await store.getState().bootstrap("c1", "t", "me");
  return { store, ledger };
}

const emojis = (store: ChannelStore) => store.getState().messages.get("1")?.reactions.map((r) => `${r.emoji}${r.count}${r.hasCurrentUser ? "*" : ""}`);

describe("reacting on a message of the open channel", () => {
  it("shows at once, keeps the own reaction over another member's event, and takes the echo", async () => {
    const { store, ledger } = await openChannel([]);
    let answer: () => void = () => undefined;
    const api = { toggleReaction: vi.fn(() => new Promise<void>((resolve) => (answer = resolve))) };
    const sent = sendReaction({ store, ledger, api }, "t", { channelId: "c1", messageId: "1", emoji: "👍", op: "add", source: "toggle" });
    expect(emojis(store)).toEqual(["👍1*"]);
    const event = (userIds: string[]) =>
      store.getState().applyTimelineEvent({ type: "reaction-toggled", channelId: "c1", messageId: "1", reactions: [{ emoji: "👍", count: userIds.length, userIds }] });
    event(["ann"]);
    expect(emojis(store)).toEqual(["👍2*"]);
    answer();
    await expect(sent).resolves.toBe(true);
    expect(emojis(store)).toEqual(["👍2*"]);
    expect(api.toggleReaction).toHaveBeenCalledWith("t", "c1", { messageId: "1", emoji: "👍", op: "add" });
  });

  it("a failure brings the removed chip back", async () => {
    const { store, ledger } = await openChannel([{ emoji: "👍", count: 1, userIds: ["me"] }]);
    const api = { toggleReaction: vi.fn(async () => Promise.reject(new Error("offline"))) };
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const sent = sendReaction({ store, ledger, api }, "t", { channelId: "c1", messageId: "1", emoji: "👍", op: "remove", source: "toggle" });
    expect(emojis(store)).toEqual([]);
    await expect(sent).resolves.toBe(false);
    expect(emojis(store)).toEqual(["👍1*"]);
  });

  it("an event for a message the store does not hold changes nothing", async () => {
    const { store } = await openChannel([]);
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const before = store.getState().messages;
    store.getState().applyTimelineEvent({ type: "reaction-toggled", channelId: "c1", messageId: "404", reactions: [{ emoji: "👍", count: 1, userIds: ["ann"] }] });
    expect(store.getState().messages).toBe(before);
  });
});
