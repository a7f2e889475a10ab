import { describe, expect, it, vi } from "vitest";
import { createChannelStore } from "../store";
import type { ChatApiClient } from "../chat-api/client";
import { ensureMessageLoaded } from "./jump-to-message";

/** A channel of messages 1..total on a fake service that pages by sequence number. */
function channel(total: number) {
  const wire = (id: number) => ({ id, user_id: "u1", text: `<p>${id}</p>`, timestamp: id * 1000 });
  const page = (before: number, limit: number) => {
    const ids: number[] = [];
    for (let id = Math.min(before - 1, total); id >= 1 && ids.length < limit; id -= 1) ids.unshift(id);
    return { messages: ids.map(wire), hasMore: (ids[0] ?? 1) > 1 };
  };
  const api = {
    fetchChannelBootstrap: vi.fn(async () => ({ ...page(total + 1, 50), latestSeq: total })),
    fetchOlderChannelMessages: vi.fn(async (_token: unknown, _channel: string, options: { beforeSeq?: number | null; limit?: number }) =>
      page(options.beforeSeq ?? total + 1, options.limit ?? 50),
    ),
    fetchChannelMessagesAfterSeq: vi.fn(async () => ({ messages: [] })),
  } satisfies Pick<ChatApiClient, "fetchChannelBootstrap" | "fetchOlderChannelMessages" | "fetchChannelMessagesAfterSeq">;
  return { api, store: createChannelStore({ api, cdnBaseUrl: "http://cdn" }) };
}

describe("ensureMessageLoaded", () => {
  it.each<[string, number, string, boolean, number]>([
    ["a message already held", 120, "100", true, 0],
    ["a message one page back", 120, "30", true, 1],
    ["a message two pages back", 120, "10", true, 2],
    ["the very first message", 120, "1", true, 2],
    ["a message that is not in the channel", 120, "500", false, 0],
    ["a message beyond the page limit", 5000, "2", false, 3],
  ])("%s", async (_name, total, target, found, pages) => {
    const { api, store } = channel(total);
    await store.getState().bootstrap("c1", "t", "u1");
    expect(await ensureMessageLoaded(store, "c1", target, "t", { maxPages: 3 })).toBe(found);
    expect(api.fetchOlderChannelMessages).toHaveBeenCalledTimes(pages);
    expect(store.getState().messages.has(target)).toBe(found);
  });

  it("waits for the channel to open first", async () => {
    const { store } = channel(120);
    const jump = ensureMessageLoaded(store, "c1", "40", "t");
    await store.getState().bootstrap("c1", "t", "u1");
    await expect(jump).resolves.toBe(true);
  });

  it("gives up when another channel opens meanwhile", async () => {
    const { store } = channel(120);
    await store.getState().bootstrap("c2", "t", "u1");
    await expect(ensureMessageLoaded(store, "c1", "40", "t", { waitMs: 50 })).resolves.toBe(false);
  });
});
