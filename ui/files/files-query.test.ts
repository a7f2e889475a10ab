import { describe, expect, it } from "vitest";
import type { Channel } from "../shared/wire";
import { appendPage, channelFilterOptions, filesQuery, INITIAL_FILTERS, readFilesPage, type FileFilters } from "./files-query";
import { readSharedFile, type SharedFile } from "./shared-file";

describe("filesQuery", () => {
  it.each<{ label: string; filters: Partial<FileFilters>; page: number; expected: Record<string, string> }>([
    { label: "a fresh load with the initial filters", filters: {}, page: 1, expected: { page: "1", limit: "20", fileType: "all" } },
    { label: "a channel and a kind", filters: { selectedChannelId: "c9", selectedFileType: "images" }, page: 3, expected: { page: "3", limit: "20", fileType: "images", channelId: "c9" } },
    { label: "a search, trimmed", filters: { searchQuery: "  road map " }, page: 1, expected: { page: "1", limit: "20", fileType: "all", searchQuery: "road map" } },
    { label: "a search of spaces only sends none", filters: { searchQuery: "   \t " }, page: 1, expected: { page: "1", limit: "20", fileType: "all" } },
    { label: "wildcards are sent as typed", filters: { searchQuery: "100%_\\" }, page: 2, expected: { page: "2", limit: "20", fileType: "all", searchQuery: "100%_\\" } },
  ])("$label", ({ filters, page, expected }) => {
    expect(filesQuery({ ...INITIAL_FILTERS, ...filters }, page)).toEqual(expected);
  });
});

const entry = (id: string, extra: Record<string, unknown> = {}) => ({ id, url: `http://cdn.test/${id}`, name: `${id}.png`, channel_id: "c1", ...extra });

describe("readFilesPage", () => {
  it.each<{ label: string; answer: unknown; asked: number; ids: string[]; pagination: { page: number; totalPages: number; hasMore: boolean } }>([
    { label: "a full answer", answer: { files: [entry("a"), entry("b")], pagination: { page: 2, totalPages: 5, hasMore: true } }, asked: 2, ids: ["a", "b"], pagination: { page: 2, totalPages: 5, hasMore: true } },
    { label: "unreadable entries are skipped", answer: { files: [entry("a"), null, { id: "x" }, "text", entry("b", { channel_id: null })], pagination: { page: 1, totalPages: 1, hasMore: false } }, asked: 1, ids: ["a"], pagination: { page: 1, totalPages: 1, hasMore: false } },
    { label: "no paging fields: the asked page, one page, no more", answer: { files: [entry("a")] }, asked: 4, ids: ["a"], pagination: { page: 4, totalPages: 1, hasMore: false } },
    { label: "hasMore only when it is true", answer: { files: [], pagination: { page: "1", totalPages: "0", hasMore: "yes" } }, asked: 1, ids: [], pagination: { page: 1, totalPages: 1, hasMore: false } },
    { label: "not an object", answer: "<html>", asked: 1, ids: [], pagination: { page: 1, totalPages: 1, hasMore: false } },
  ])("$label", ({ answer, asked, ids, pagination }) => {
    const page = readFilesPage(answer, asked);
    expect(page.files.map((f) => f.id)).toEqual(ids);
    expect(page.pagination).toEqual(pagination);
  });
});

describe("appendPage", () => {
  const file = (id: string) => readSharedFile(entry(id)) as SharedFile;
  it.each([
    { label: "appends in order", held: ["a", "b"], more: ["c", "d"], expected: ["a", "b", "c", "d"] },
    { label: "drops a file an earlier page holds (a file shared meanwhile shifts the pages)", held: ["a", "b"], more: ["b", "c"], expected: ["a", "b", "c"] },
    { label: "an empty page changes nothing", held: ["a"], more: [], expected: ["a"] },
  ])("$label", ({ held, more, expected }) => {
    expect(appendPage(held.map(file), more.map(file)).map((f) => f.id)).toEqual(expected);
  });
});

describe("channelFilterOptions", () => {
  it("lists every channel but direct conversations, as #name", () => {
    const channels = [
      { id: "c1", name: "general", is_dm: false },
      { id: "d1", name: "DM-Sam", is_dm: true },
      { id: "c2", name: "design", is_dm: false },
    ] as Channel[];
    expect(channelFilterOptions(channels)).toEqual([
      { value: "c1", label: "#general" },
      { value: "c2", label: "#design" },
    ]);
  });
});
