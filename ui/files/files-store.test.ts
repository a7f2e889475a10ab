import { describe, expect, it, vi } from "vitest";
import { OrbiskApiError } from "../service/errors";
import type { FilesPage } from "./files-query";
import { readSharedFile, type SharedFile } from "./shared-file";
import { createFilesStore, type FetchFilesPage } from "./files-store";

const file = (id: string) => readSharedFile({ id, url: `http://cdn.test/${id}`, name: id, channel_id: "c1" }) as SharedFile;
const page = (ids: string[], p: number, totalPages: number): FilesPage => ({ files: ids.map(file), pagination: { page: p, totalPages, hasMore: p < totalPages } });

/** A service stand-in whose answers the test hands out one by one, in any order. */
function fakeService() {
  const calls: { query: Record<string, string>; resolve(page: FilesPage): void; reject(error: unknown): void }[] = [];
  const fetchPage: FetchFilesPage = (_token, query) =>
    new Promise((resolve, reject) => {
      calls.push({ query, resolve, reject });
    });
  const store = createFilesStore(fetchPage, () => undefined);
  const call = (index: number) => {
    const found = calls[index];
    if (!found) throw new Error(`request ${index + 1} was never made (${calls.length} made)`);
    return found;
  };
  return { calls, call, store, ids: () => store.getState().files.map((f) => f.id) };
}

const quiet = () => vi.spyOn(console, "error").mockImplementation(() => undefined);

describe("FilesStore", () => {
  it("loads page 1, then appends further pages until there are no more", async () => {
    const { calls, call, store, ids } = fakeService();
    const loading = store.getState().loadFiles("t");
    expect(store.getState().loading).toBe(true);
    call(0).resolve(page(["a", "b"], 1, 2));
    await loading;
    expect(ids()).toEqual(["a", "b"]);
    expect(store.getState()).toMatchObject({ loading: false, currentPage: 1, totalPages: 2, hasMore: true });

    const more = store.getState().loadMoreFiles("t");
    expect(call(1).query.page).toBe("2");
    expect(store.getState().loadingMore).toBe(true);
    call(1).resolve(page(["c"], 2, 2));
    await more;
    expect(ids()).toEqual(["a", "b", "c"]);
    expect(store.getState()).toMatchObject({ loadingMore: false, currentPage: 2, hasMore: false });

    await store.getState().loadMoreFiles("t");
    expect(calls).toHaveLength(2);
  });

  it("asks for a further page only once while one is under way", async () => {
    const { calls, call, store } = fakeService();
    const loading = store.getState().loadFiles("t");
    call(0).resolve(page(["a"], 1, 3));
    await loading;
    void store.getState().loadMoreFiles("t");
    void store.getState().loadMoreFiles("t");
    expect(calls).toHaveLength(2);
  });

  it.each([
    { label: "channel", change: (s: ReturnType<typeof fakeService>["store"]) => s.getState().setChannelFilter("c2"), key: "channelId", value: "c2" },
    { label: "kind", change: (s: ReturnType<typeof fakeService>["store"]) => s.getState().setFileTypeFilter("audio"), key: "fileType", value: "audio" },
    { label: "search", change: (s: ReturnType<typeof fakeService>["store"]) => s.getState().setSearchQuery("notes"), key: "searchQuery", value: "notes" },
  ])("a $label filter change while more pages are loaded starts again from page 1 and replaces the list", async ({ change, key, value }) => {
    const { call, store, ids } = fakeService();
    const first = store.getState().loadFiles("t");
    call(0).resolve(page(["a", "b"], 1, 3));
    await first;
    const more = store.getState().loadMoreFiles("t");

    change(store);
    expect(store.getState()).toMatchObject({ currentPage: 1, loadingMore: false });
    const reload = store.getState().loadFiles("t");
    expect(call(2).query).toMatchObject({ page: "1", [key]: value });
    // The page asked for under the old filter answers late: it is dropped.
    call(1).resolve(page(["stale"], 2, 3));
    await more;
    call(2).resolve(page(["x"], 1, 1));
    await reload;
    expect(ids()).toEqual(["x"]);
    expect(store.getState()).toMatchObject({ currentPage: 1, hasMore: false });
  });

  it("keeps the newest load's answer when an older one arrives last", async () => {
    const { call, store, ids } = fakeService();
    const older = store.getState().loadFiles("t");
    store.getState().setFileTypeFilter("images");
    const newer = store.getState().loadFiles("t");
    call(1).resolve(page(["new"], 1, 1));
    await newer;
    call(0).resolve(page(["old"], 1, 1));
    await older;
    expect(ids()).toEqual(["new"]);
    expect(store.getState().loading).toBe(false);
  });

  it("setting a filter to the value it has starts nothing over", async () => {
    const { call, store, ids } = fakeService();
    const loading = store.getState().loadFiles("t");
    store.getState().setSearchQuery("");
    store.getState().setFileTypeFilter("all");
    store.getState().setChannelFilter(null);
    call(0).resolve(page(["a"], 1, 1));
    await loading;
    expect(ids()).toEqual(["a"]);
  });

  it.each([
    { label: "the service's answer", error: new OrbiskApiError("Internal Server Error", 500), text: "Failed to load files: Internal Server Error", status: 500 },
    { label: "an unreachable service", error: new Error("the service could not be reached; check your connection and try again"), text: "Failed to load files: the service could not be reached; check your connection and try again", status: null },
  ])("a failed first load shows $label and ends loading", async ({ error, text, status }) => {
    const spy = quiet();
    const { call, store } = fakeService();
    const loading = store.getState().loadFiles("t");
    call(0).reject(error);
    await loading;
    expect(store.getState()).toMatchObject({ error: text, errorStatus: status, loading: false });
    expect(spy).toHaveBeenCalledWith("[FilesStore] Load files error:", error);
    // The next load clears it.
    const again = store.getState().loadFiles("t");
    expect(store.getState().error).toBeNull();
    call(1).resolve(page([], 1, 1));
    await again;
    expect(store.getState().error).toBeNull();
  });

  it("a failed further page is only logged: the list stays and it can be asked again", async () => {
    const spy = quiet();
    const { call, store, ids } = fakeService();
    const first = store.getState().loadFiles("t");
    call(0).resolve(page(["a"], 1, 2));
    await first;
    const more = store.getState().loadMoreFiles("t");
    call(1).reject(new OrbiskApiError("Bad Gateway", 502));
    await more;
    expect(spy).toHaveBeenCalledWith("[FilesStore] Load more files error:", "Failed to load more files: Bad Gateway");
    expect(ids()).toEqual(["a"]);
    expect(store.getState()).toMatchObject({ error: null, loadingMore: false, hasMore: true, currentPage: 1 });
    void store.getState().loadMoreFiles("t");
    expect(call(2).query.page).toBe("2");
  });

  it("clear empties the list and keeps the filters; reset also restores them", async () => {
    const { call, store } = fakeService();
    store.getState().setChannelFilter("c1");
    store.getState().setSearchQuery("plan");
    const loading = store.getState().loadFiles("t");
    call(0).resolve(page(["a"], 1, 2));
    await loading;
    store.getState().clear();
    expect(store.getState()).toMatchObject({ files: [], hasMore: false, currentPage: 1, selectedChannelId: "c1", searchQuery: "plan" });
    store.getState().reset();
    expect(store.getState()).toMatchObject({ files: [], selectedChannelId: null, selectedFileType: "all", searchQuery: "" });
  });

  it("does nothing without a token", async () => {
    const { calls, store } = fakeService();
    await store.getState().loadFiles(null);
    expect(calls).toHaveLength(0);
    expect(store.getState().loading).toBe(false);
  });
});
