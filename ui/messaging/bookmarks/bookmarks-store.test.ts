import { describe, expect, it, vi } from "vitest";
import { OrbiskApiError } from "../../service/errors";
import { createBookmarksStore } from "./bookmarks-store";

const record = (id: number, channel: string, message: number) => ({ bookmark_id: id, channel_id: channel, channel_name: "general", message_id: message, message_text: "<p>x</p>", message_deleted: false, created_at: 1 });

function setup(all: unknown[] = [], failing: "add" | "delete" | null = null) {
  const api = {
    fetchChannelBookmarks: vi.fn(async () => ({ messageIds: [10, "11"] })),
    fetchAllBookmarks: vi.fn(async () => ({ bookmarks: all })),
    addBookmark: vi.fn(async () => {
      if (failing === "add") throw new OrbiskApiError("Message not found", 404, {});
      return {};
    }),
    deleteBookmark: vi.fn(async () => {
      if (failing === "delete") throw new Error("offline");
    }),
  };
  return { api, store: createBookmarksStore(api) };
}

describe("bookmarks of the open channel", () => {
  it("loads the channel's marked ids", async () => {
    const { store } = setup();
    await store.getState().load("c1", "t");
    expect([...store.getState().ids]).toEqual(["10", "11"]);
  });

  it.each<[string, unknown[], "add" | "delete" | null, string, boolean, number, string | null]>([
    ["adds a mark", [], null, "12", true, 0, null],
    ["removes a mark by the bookmark found for it", [record(7, "c2", 10), record(8, "c1", 10)], null, "10", false, 1, null],
    ["removes a mark whose record is missing without a delete", [record(7, "c2", 10)], null, "10", false, 0, null],
    ["puts the mark back when adding fails", [], "add", "12", false, 0, "Message not found"],
    ["puts the mark back when removing fails", [record(8, "c1", 10)], "delete", "10", true, 1, "offline"],
  ])("%s", async (_name, all, failing, messageId, marked, deletes, error) => {
    const { api, store } = setup(all, failing);
    await store.getState().load("c1", "t");
    const done = store.getState().toggle("c1", messageId, "t");
    expect(store.getState().ids.has(messageId)).toBe(!["10", "11"].includes(messageId));
    await done;
    expect(store.getState().ids.has(messageId)).toBe(marked);
    expect(api.deleteBookmark).toHaveBeenCalledTimes(deletes);
    if (deletes) expect(api.deleteBookmark).toHaveBeenCalledWith("t", "8");
    expect(store.getState().error).toBe(error);
  });

  it("follows the user's own bookmark events, for the open channel only", async () => {
    const { store } = setup();
    await store.getState().load("c1", "t");
    store.getState().applyFrame("bookmark-added", { channelId: "c1", bookmark: record(9, "c1", 12) });
    store.getState().applyFrame("bookmark-removed", { channelId: "c1", messageId: 10 });
    store.getState().applyFrame("bookmark-added", { channelId: "c2", bookmark: record(3, "c2", 99) });
    expect([...store.getState().ids].sort()).toEqual(["11", "12"]);
  });
});
