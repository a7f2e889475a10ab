/**
 * One file of the files browser: a square preview (the image itself, else the
 * kind's icon) with "Preview image" or "Open file" and "Download file" over
 * it, then the name, size, channel, day and uploader. The tile itself leads
 * to the message that carried the file.
 */
import { Download, Eye, ExternalLink } from "lucide-react";
import type { MouseEvent } from "react";
import { FileIcon } from "../messaging/attachments/file-icon";
import { formatFileSize } from "../messaging/attachments/sizes";
import { fileKind, uploadDateLabel, type SharedFile } from "./shared-file";

export interface FileTileProps {
  file: SharedFile;
  onPreview(file: SharedFile): void;
  onOpen(file: SharedFile): void;
  onDownload(file: SharedFile): void;
  onShowInChannel(file: SharedFile): void;
}

const overlayButton =
  "inline-flex size-8 items-center justify-center rounded-full bg-black/60 text-white shadow-sm backdrop-blur-sm hover:bg-black/75 focus-visible:outline-2 focus-visible:outline-offset-1 focus-visible:outline-ring";

/** Where the file was shared: "#name" for a channel, the person's name for a direct message. */
export function placeLabel(file: SharedFile): string {
  return file.channelType === "dm" ? file.channelName : `#${file.channelName}`;
}

export function FileTile({ file, onPreview, onOpen, onDownload, onShowInChannel }: FileTileProps) {
  const kind = fileKind(file.contentType);
  const place = placeLabel(file);
  // The buttons over the preview act alone: the tile behind them never gets their click.
  const only = (action: (file: SharedFile) => void) => (event: MouseEvent) => {
    event.stopPropagation();
    action(file);
  };
  const day = uploadDateLabel(file.uploadedAt);

  return (
    <li className="group relative flex flex-col overflow-hidden rounded-xl border border-border bg-surface transition-shadow hover:shadow-md focus-within:ring-2 focus-within:ring-ring/30" data-file-id={file.id} data-file-kind={kind}>
      <button
        type="button"
        className="absolute inset-0 z-0 rounded-xl focus-visible:outline-none"
        aria-label={`Show ${file.name} in ${place}`}
        title={`Show in ${place}`}
        onClick={() => onShowInChannel(file)}
      />
      <div className="pointer-events-none relative aspect-square w-full bg-muted">
        {kind === "image" ? (
          <img src={file.url} alt={file.name} loading="lazy" className="size-full object-cover" />
        ) : (
          <span className="flex size-full items-center justify-center text-muted-foreground">
            <FileIcon contentType={file.contentType} className="size-12" />
          </span>
        )}
        <div className="pointer-events-auto absolute right-2 top-2 z-10 flex gap-1.5 opacity-100 transition-opacity sm:opacity-0 sm:group-hover:opacity-100 sm:group-focus-within:opacity-100">
          {kind === "image" ? (
            <button type="button" className={overlayButton} aria-label="Preview image" title="Preview image" onClick={only(onPreview)}>
              <Eye className="size-4" />
            </button>
          ) : (
            <button type="button" className={overlayButton} aria-label="Open file" title="Open file" onClick={only(onOpen)}>
              <ExternalLink className="size-4" />
            </button>
          )}
          <button type="button" className={overlayButton} aria-label="Download file" title="Download file" onClick={only(onDownload)}>
            <Download className="size-4" />
          </button>
        </div>
      </div>
      <div className="pointer-events-none relative flex min-w-0 flex-col gap-0.5 p-2.5">
        <span className="truncate text-sm font-medium text-foreground" title={file.name} data-file-name="">
          {file.name}
        </span>
        <span className="truncate text-xs text-muted-foreground">
          {formatFileSize(file.size)} · {place}
        </span>
        <span className="truncate text-xs text-muted-foreground">
          {day}
          {day && file.uploaderName ? " · " : ""}
          {file.uploaderName && `by ${file.uploaderName}`}
        </span>
      </div>
    </li>
  );
}
