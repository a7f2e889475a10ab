/**
 * `FilesStore`: the files browser's list, paging and filters. One store lives
 * for the whole process, so the filters stay as the user left them when the
 * view opens again. A filter change or a newer load makes the answers of
 * loads started before it stale; those are dropped. Setting a filter to the
 * value it has changes nothing.
 */
import { createStore, type StoreApi } from "zustand/vanilla";
import { OrbiskApiError } from "../service/errors";
import { appendPage, filesQuery, INITIAL_FILTERS, type FileFilters, type FilesPage, type FileTypeFilter } from "./files-query";
import type { SharedFile } from "./shared-file";

export interface FilesState extends FileFilters {
  files: SharedFile[];
  loading: boolean;
  loadingMore: boolean;
  error: string | null;
  /** The status of the failed first load when the service answered one (401 ends the session). */
  errorStatus: number | null;
  currentPage: number;
  totalPages: number;
  hasMore: boolean;
}

export interface FilesActions {
  loadFiles(token: string | null): Promise<void>;
  loadMoreFiles(token: string | null): Promise<void>;
  setChannelFilter(channelId: string | null): void;
  setFileTypeFilter(fileType: FileTypeFilter): void;
  setSearchQuery(searchQuery: string): void;
  /** Empties the list and the paging; the filters stay. */
  clear(): void;
  /** Empties the list and the paging and restores the initial filters. */
  reset(): void;
}

export type FilesStore = StoreApi<FilesState & FilesActions>;

/** Asks the service for one page with this query; a failed answer raises `OrbiskApiError`. */
export type FetchFilesPage = (token: string, query: Record<string, string>, page: number) => Promise<FilesPage>;

const EMPTY_LIST = { files: [], loading: false, loadingMore: false, error: null, errorStatus: null, currentPage: 1, totalPages: 1, hasMore: false } satisfies Partial<FilesState>;

function failureText(prefix: string, error: unknown): string {
  if (error instanceof OrbiskApiError || error instanceof Error) return `${prefix}: ${error.message}`;
  return `${prefix}: ${String(error)}`;
}

export function createFilesStore(fetchPage: FetchFilesPage, log: (...args: unknown[]) => void = console.info): FilesStore {
  // Bumped by every fresh load, filter change, clear and reset.
  let generation = 0;

  return createStore<FilesState & FilesActions>()((set, get) => {
    const filters = (): FileFilters => {
      const { selectedChannelId, selectedFileType, searchQuery } = get();
      return { selectedChannelId, selectedFileType, searchQuery };
    };
    const restart = (changes: Partial<FilesState>) => {
      generation += 1;
      set({ ...changes, currentPage: 1, loadingMore: false });
    };

    return {
      ...INITIAL_FILTERS,
      ...EMPTY_LIST,

      async loadFiles(token) {
        if (!token) return;
        generation += 1;
        const mine = generation;
        const current = filters();
        log("[FilesStore] Loading files with filters:", current);
        set({ loading: true, loadingMore: false, error: null, errorStatus: null });
        try {
          const { files, pagination } = await fetchPage(token, filesQuery(current, 1), 1);
          if (mine !== generation) return;
          log(`[FilesStore] Loaded ${files.length} files, page ${pagination.page}/${pagination.totalPages}`);
          set({ files, currentPage: pagination.page, totalPages: pagination.totalPages, hasMore: pagination.hasMore, loading: false });
        } catch (error) {
          if (mine !== generation) return;
          console.error("[FilesStore] Load files error:", error);
          set({ error: failureText("Failed to load files", error), errorStatus: error instanceof OrbiskApiError ? error.status : null, loading: false });
        }
      },

      async loadMoreFiles(token) {
        const state = get();
        if (!token || state.loadingMore || state.loading || !state.hasMore) return;
        const mine = generation;
        const page = state.currentPage + 1;
        log("[FilesStore] Loading more files, page:", page);
        set({ loadingMore: true });
        try {
          const { files, pagination } = await fetchPage(token, filesQuery(filters(), page), page);
          if (mine !== generation) return;
          log(`[FilesStore] Loaded ${files.length} more files, page ${pagination.page}/${pagination.totalPages}`);
          set((now) => ({
            files: appendPage(now.files, files),
            currentPage: pagination.page,
            totalPages: pagination.totalPages,
            hasMore: pagination.hasMore,
            loadingMore: false,
          }));
        } catch (error) {
          if (mine !== generation) return;
          console.error("[FilesStore] Load more files error:", failureText("Failed to load more files", error));
          set({ loadingMore: false });
        }
      },

      setChannelFilter(channelId) {
        if (get().selectedChannelId === channelId) return;
        log("[FilesStore] Channel filter changed:", channelId);
        restart({ selectedChannelId: channelId });
      },
      setFileTypeFilter(fileType) {
        if (get().selectedFileType === fileType) return;
        log("[FilesStore] File type filter changed:", fileType);
        restart({ selectedFileType: fileType });
      },
      setSearchQuery(searchQuery) {
        if (get().searchQuery === searchQuery) return;
        log("[FilesStore] Search query changed:", searchQuery);
        restart({ searchQuery });
      },
      clear() {
        generation += 1;
        set({ ...EMPTY_LIST });
      },
      reset() {
        generation += 1;
        set({ ...EMPTY_LIST, ...INITIAL_FILTERS });
      },
    };
  });
}
