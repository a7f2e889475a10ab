import { describe, expect, it, vi } from "vitest";
import { OrbiskApiError } from "../service/errors";
import { readActivityItem, type ActivityItem, type ActivityPage } from "./activity-items";
import { ActivityFeed, type ActivityFeedDeps } from "./activity-feed";

function item(id: string, unread = true): ActivityItem {
  const read = readActivityItem({ id, kind: "mention", unread });
  if (!read) throw new Error("fixture item did not read");
  return read;
}

function page(ids: string[], nextCursor: string | null, hasMore: boolean, unread = true): ActivityPage {
  return { items: ids.map((id) => item(id, unread)), nextCursor, hasMore };
}

/** A feed whose requests resolve or fail as each test says. */
function feedWith(fetchPage: ActivityFeedDeps["fetchPage"]) {
  const markRead = vi.fn<ActivityFeedDeps["markRead"]>(() => Promise.resolve());
  const onUnauthorized = vi.fn();
  const feed = new ActivityFeed({ fetchPage, markRead, onUnauthorized });
  return { feed, markRead, onUnauthorized };
}

describe("ActivityFeed", () => {
  it("replaces the list with the first page and marks its unread items read", async () => {
    const { feed, markRead } = feedWith(() => Promise.resolve({ items: [item("3"), item("2", false), item("1")], nextCursor: "1", hasMore: true }));
    await feed.loadFirst("t");
    expect(feed.getState()).toMatchObject({ loading: false, error: null, nextCursor: "1", hasMore: true });
    expect(feed.getState().items.map((i) => i.id)).toEqual(["3", "2", "1"]);
    expect(markRead).toHaveBeenCalledWith("t", ["3", "1"]);
    // The marks stay on screen until the next load.
    expect(feed.getState().items[0]?.unread).toBe(true);
  });

  it("appends only new items of an older page and marks that page", async () => {
    const fetchPage = vi.fn<ActivityFeedDeps["fetchPage"]>().mockResolvedValueOnce(page(["5", "4"], "4", true, false)).mockResolvedValueOnce(page(["4", "3"], null, false));
    const { feed, markRead } = feedWith(fetchPage);
    await feed.loadFirst("t");
    await feed.loadOlder("t");
    expect(fetchPage).toHaveBeenLastCalledWith("t", "4");
    expect(feed.getState().items.map((i) => i.id)).toEqual(["5", "4", "3"]);
    expect(feed.getState()).toMatchObject({ hasMore: false, nextCursor: null, loadingMore: false });
    expect(markRead).toHaveBeenCalledTimes(1);
    expect(markRead).toHaveBeenCalledWith("t", ["4", "3"]);
    // Nothing more: no request.
    await feed.loadOlder("t");
    expect(fetchPage).toHaveBeenCalledTimes(2);
  });

  it.each([
    ["no token", null, "1", true],
    ["no cursor", "t", null, true],
    ["nothing more", "t", "1", false],
  ])("asks for no older page with %s", async (_case, token, cursor, hasMore) => {
    const fetchPage = vi.fn<ActivityFeedDeps["fetchPage"]>().mockResolvedValueOnce(page(["2"], cursor, hasMore));
    const { feed } = feedWith(fetchPage);
    await feed.loadFirst("t");
    await feed.loadOlder(token);
    expect(fetchPage).toHaveBeenCalledTimes(1);
  });

  it("empties the list when the first page fails, and keeps it when an older page fails", async () => {
    const fetchPage = vi
      .fn<ActivityFeedDeps["fetchPage"]>()
      .mockResolvedValueOnce(page(["2"], "2", true))
      .mockRejectedValueOnce(new OrbiskApiError("Failed to load more activity", 500))
      .mockRejectedValueOnce(new OrbiskApiError("Service unavailable", 503));
    const { feed, onUnauthorized } = feedWith(fetchPage);
    await feed.loadFirst("t");
    await feed.loadOlder("t");
    expect(feed.getState()).toMatchObject({ error: "Failed to load more activity", hasMore: true, loadingMore: false });
    expect(feed.getState().items.map((i) => i.id)).toEqual(["2"]);
    await feed.loadFirst("t");
    expect(feed.getState()).toMatchObject({ items: [], nextCursor: null, hasMore: false, error: "Service unavailable" });
    expect(onUnauthorized).not.toHaveBeenCalled();
  });

  it("ends the session on a 401", async () => {
    const { feed, onUnauthorized } = feedWith(() => Promise.reject(new OrbiskApiError("Unauthorized", 401)));
    await feed.loadFirst("t");
    expect(onUnauthorized).toHaveBeenCalledTimes(1);
  });

  it("logs a failed read mark and keeps the list", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const failure = new Error("offline");
    const feed = new ActivityFeed({ fetchPage: () => Promise.resolve(page(["1"], null, false)), markRead: () => Promise.reject(failure) });
    await feed.loadFirst("t");
    await vi.waitFor(() => expect(warn).toHaveBeenCalledWith("[ActivityView] Failed to mark activity read:", failure));
    expect(feed.getState().items).toHaveLength(1);
    warn.mockRestore();
  });

  it("drops a first page that a newer load overtook, and empties everything without a token", async () => {
    let release: (value: ActivityPage) => void = () => undefined;
    const slow = new Promise<ActivityPage>((resolve) => {
      release = resolve;
    });
    const fetchPage = vi.fn<ActivityFeedDeps["fetchPage"]>().mockReturnValueOnce(slow).mockResolvedValueOnce(page(["9"], null, false));
    const { feed } = feedWith(fetchPage);
    const first = feed.loadFirst("t");
    await feed.loadFirst("t");
    release(page(["1"], null, false));
    await first;
    expect(feed.getState().items.map((i) => i.id)).toEqual(["9"]);
    await feed.loadFirst(null);
    expect(feed.getState()).toMatchObject({ items: [], loading: false, error: null });
    expect(fetchPage).toHaveBeenCalledTimes(2);
  });
});
