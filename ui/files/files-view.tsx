/**
 * The files view: the files shared in the workspace's channels, with the
 * search field, the channel and kind selectors, the grid of file tiles and
 * "Load More". It loads page 1 when it opens and whenever the token or a
 * filter changes.
 */
import { FolderOpen, RotateCw, Search, X } from "lucide-react";
import { useEffect, type KeyboardEvent } from "react";
import { useSidebarData } from "../app/sidebar-data";
import { Button } from "../components/button";
import { Input } from "../components/input";
import { Spinner } from "../components/spinner";
import { LoadingState, StatePage } from "../components/states";
import { ImageViewerLayer } from "../messaging/attachments/image-viewer";
import { imageViewer } from "../messaging/attachments/image-viewer-state";
import { requestMessageJump } from "../messaging/pins";
import { openExternal } from "../platform/open-external";
import { downloadFile } from "./download-file";
import { FileTile } from "./file-tile";
import { channelFilterOptions, FILE_TYPE_OPTIONS, isFileTypeFilter } from "./files-query";
import { filesStore, useFilesStore } from "./files-store-instance";
import { fileLocation, type SharedFile } from "./shared-file";
import { useSearchField } from "./use-search-field";

const selectClass =
  "h-10 min-w-0 rounded-control border border-input bg-surface-raised px-3 text-sm text-foreground shadow-xs focus-visible:border-ring focus-visible:outline-none focus-visible:ring-3 focus-visible:ring-ring/20";

export function FilesView() {
  const { token, channels, navigate, sessionInvalid } = useSidebarData();
  const files = useFilesStore((s) => s.files);
  const loading = useFilesStore((s) => s.loading);
  const loadingMore = useFilesStore((s) => s.loadingMore);
  const error = useFilesStore((s) => s.error);
  const errorStatus = useFilesStore((s) => s.errorStatus);
  const hasMore = useFilesStore((s) => s.hasMore);
  const selectedChannelId = useFilesStore((s) => s.selectedChannelId);
  const selectedFileType = useFilesStore((s) => s.selectedFileType);
  const searchQuery = useFilesStore((s) => s.searchQuery);
  const actions = filesStore.getState();
  const search = useSearchField(searchQuery, actions.setSearchQuery);
  const channelOptions = channelFilterOptions(channels);

  useEffect(() => {
    void filesStore.getState().loadFiles(token);
  }, [token, selectedChannelId, selectedFileType, searchQuery]);

  // A channel of another workspace, or one the member left, is no filter here.
  const channelKnown = selectedChannelId === null || channels.length === 0 || channels.some((c) => c.id === selectedChannelId);
  useEffect(() => {
    if (!channelKnown) filesStore.getState().setChannelFilter(null);
  }, [channelKnown]);

  useEffect(() => {
    if (errorStatus === 401) sessionInvalid();
  }, [errorStatus, sessionInvalid]);

  const showInChannel = (file: SharedFile) => {
    const { channelId, messageId } = fileLocation(file);
    navigate({ kind: "channel", channelId });
    if (messageId) requestMessageJump(channelId, messageId);
  };
  const onSearchKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Escape" && search.text !== "") {
      event.preventDefault();
      search.clearSearch();
    }
  };

  let content;
  if (error) {
    content = (
      <StatePage
        tone="error"
        title="Could not load files"
        description={error}
        actions={
          <Button variant="outline" onClick={() => void filesStore.getState().loadFiles(token)}>
            <RotateCw />
            Try Again
          </Button>
        }
      />
    );
  } else if (loading && files.length === 0) {
    content = <LoadingState label="Loading files..." />;
  } else if (files.length === 0) {
    content = <StatePage icon={<FolderOpen className="size-5" aria-hidden />} title="No files found" description="Try adjusting your filters or upload some files to your channels" />;
  } else {
    content = (
      <div className="flex flex-col gap-5 p-5">
        <ul className="grid grid-cols-[repeat(auto-fill,minmax(11rem,1fr))] gap-4" aria-label="Files" aria-busy={loading || undefined}>
          {files.map((file) => (
            <FileTile
              key={file.id}
              file={file}
              onPreview={(f) => imageViewer.getState().openImage(f.url, f.name)}
              onOpen={(f) => void openExternal(f.url)}
              onDownload={(f) => void downloadFile(f.url, f.name)}
              onShowInChannel={showInChannel}
            />
          ))}
        </ul>
        {hasMore && (
          <div className="flex justify-center">
            <Button variant="outline" disabled={loadingMore} onClick={() => void filesStore.getState().loadMoreFiles(token)}>
              {loadingMore ? (
                <>
                  <Spinner />
                  Loading...
                </>
              ) : (
                "Load More"
              )}
            </Button>
          </div>
        )}
      </div>
    );
  }

  return (
    <section className="flex min-h-0 flex-1 flex-col" aria-labelledby="files-title" data-view="files">
      <header className="flex flex-col gap-3 border-b border-border px-5 py-4">
        <div className="flex items-center gap-2">
          <h1 id="files-title" className="text-lg font-semibold tracking-tight">
            Files
          </h1>
          {files.length > 0 && (
            <span className="rounded-full bg-muted px-2 py-0.5 text-xs font-medium text-muted-foreground" data-files-count="">
              {files.length}
            </span>
          )}
          {loading && files.length > 0 && <Spinner label="Loading files" className="text-muted-foreground" />}
        </div>
        <div className="flex flex-wrap items-center gap-2">
          <div className="relative min-w-48 flex-1">
            <Search className="pointer-events-none absolute left-3 top-1/2 size-4 -translate-y-1/2 text-muted-foreground" aria-hidden />
            <Input
              type="search"
              aria-label="Search files"
              placeholder="Search files..."
              value={search.text}
              onChange={(event) => search.type(event.target.value)}
              onKeyDown={onSearchKey}
              className="pl-9 pr-9 [&::-webkit-search-cancel-button]:hidden"
            />
            {search.text !== "" && (
              <button
                type="button"
                aria-label="Clear search"
                title="Clear search"
                onClick={search.clearSearch}
                className="absolute right-1.5 top-1/2 inline-flex size-7 -translate-y-1/2 items-center justify-center rounded-md text-muted-foreground hover:bg-muted hover:text-foreground"
              >
                <X className="size-4" />
              </button>
            )}
          </div>
          <select
            aria-label="Filter by channel"
            className={selectClass}
            value={selectedChannelId ?? ""}
            onChange={(event) => actions.setChannelFilter(event.target.value === "" ? null : event.target.value)}
          >
            <option value="">All channels</option>
            {channelOptions.map((option) => (
              <option key={option.value} value={option.value}>
                {option.label}
              </option>
            ))}
          </select>
          <select
            aria-label="Filter by file type"
            className={selectClass}
            value={selectedFileType}
            onChange={(event) => {
              if (isFileTypeFilter(event.target.value)) actions.setFileTypeFilter(event.target.value);
            }}
          >
            {FILE_TYPE_OPTIONS.map((option) => (
              <option key={option.value} value={option.value}>
                {option.label}
              </option>
            ))}
          </select>
        </div>
      </header>
      <div className="min-h-0 flex-1 overflow-y-auto">{content}</div>
      {/* The window's image viewer lives with the view that shows images (the channel view mounts its own). */}
      <ImageViewerLayer />
    </section>
  );
}
