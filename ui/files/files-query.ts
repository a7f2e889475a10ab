/**
 * The files browser's filters and the request they make: the query of one
 * page, the paging fields of an answer, and the choices of the two selectors.
 */
import type { Channel } from "../shared/wire";
import { isRecord, parseInteger } from "../shared/values";
import { readSharedFile, type SharedFile } from "./shared-file";

export type FileTypeFilter = "all" | "images" | "videos" | "audio" | "documents";

export const FILE_TYPE_OPTIONS: readonly { value: FileTypeFilter; label: string }[] = [
  { value: "all", label: "All files" },
  { value: "images", label: "Images" },
  { value: "videos", label: "Videos" },
  { value: "audio", label: "Audio" },
  { value: "documents", label: "Documents" },
];

export function isFileTypeFilter(value: unknown): value is FileTypeFilter {
  return FILE_TYPE_OPTIONS.some((option) => option.value === value);
}

export const PAGE_SIZE = 20;

export interface FileFilters {
  selectedChannelId: string | null;
  selectedFileType: FileTypeFilter;
  searchQuery: string;
}

export const INITIAL_FILTERS: FileFilters = { selectedChannelId: null, selectedFileType: "all", searchQuery: "" };

/** The query of one page: the channel only when chosen, the search trimmed and only when not empty. */
export function filesQuery(filters: FileFilters, page: number): Record<string, string> {
  const query: Record<string, string> = { page: String(page), limit: String(PAGE_SIZE), fileType: filters.selectedFileType };
  if (filters.selectedChannelId) query.channelId = filters.selectedChannelId;
  const search = filters.searchQuery.trim();
  if (search) query.searchQuery = search;
  return query;
}

export interface Pagination {
  page: number;
  totalPages: number;
  hasMore: boolean;
}

export interface FilesPage {
  files: SharedFile[];
  pagination: Pagination;
}

/**
 * Reads an answer: entries that cannot be read are skipped; missing paging
 * fields fall back to the page that was asked for, one page in all and no more.
 */
export function readFilesPage(answer: unknown, askedPage: number): FilesPage {
  const record = isRecord(answer) ? answer : {};
  const files = Array.isArray(record.files) ? record.files.map(readSharedFile).filter((file): file is SharedFile => file !== null) : [];
  const paging = isRecord(record.pagination) ? record.pagination : {};
  const page = parseInteger(paging.page) ?? askedPage;
  const totalPages = Math.max(1, parseInteger(paging.totalPages) ?? 1);
  return { files, pagination: { page, totalPages, hasMore: paging.hasMore === true } };
}

/** The next list after a further page: appended, without an entry that an earlier page already holds. */
export function appendPage(files: readonly SharedFile[], more: readonly SharedFile[]): SharedFile[] {
  const held = new Set(files.map((file) => file.id));
  return [...files, ...more.filter((file) => !held.has(file.id))];
}

/** The channel selector's choices after "All channels": every channel that is not a direct conversation. */
export function channelFilterOptions(channels: readonly Channel[]): { value: string; label: string }[] {
  return channels.filter((channel) => !channel.is_dm).map((channel) => ({ value: channel.id, label: `#${channel.name}` }));
}
