/**
 * The chips of a composer's pending files: a thumbnail for images (or the
 * type icon), the name, the size, and the state — a spinner with a half-full
 * bar while uploading, a check once uploaded, the error when it failed — with
 * a remove button except while the file is on its way.
 */
import { Check, Loader2, X } from "lucide-react";
import { cn } from "../../components/cn";
import { attachmentView } from "./attachment-kinds";
import { FileIcon } from "./file-icon";
import { formatFileSize } from "./sizes";
import type { PendingFile, UploadQueue } from "./upload-queue";
import { useUploadQueue } from "./use-upload-queue";

function Chip({ entry, onRemove }: { entry: PendingFile; onRemove(id: string): void }) {
  const type = entry.file.type;
  const failed = entry.status === "error";
  return (
    <li
      data-pending-file={entry.status}
      className={cn(
        "relative flex w-56 items-center gap-2 overflow-hidden rounded-lg border bg-surface p-1.5 pr-2",
        failed ? "border-destructive/60 bg-destructive-soft/40" : "border-border",
      )}
    >
      <span className="flex size-9 shrink-0 items-center justify-center overflow-hidden rounded-md bg-muted text-muted-foreground">
        {attachmentView(type) === "image" ? (
          <img src={entry.previewUrl} alt="" className="size-full object-cover" />
        ) : (
          <FileIcon contentType={type} className="size-4" />
        )}
      </span>
      <span className="min-w-0 flex-1">
        <span className="block truncate text-xs font-medium" title={entry.name}>
          {entry.name}
        </span>
        <span className="flex items-center gap-1 text-[11px] text-muted-foreground">
          {formatFileSize(entry.size)}
          {failed && <span className="rounded bg-destructive px-1 text-[10px] font-semibold text-white">Error</span>}
        </span>
        {failed && entry.error && (
          <span className="block truncate text-[11px] text-destructive" title={entry.error} role="alert">
            {entry.error}
          </span>
        )}
      </span>
      {entry.status === "uploading" && <Loader2 className="size-4 shrink-0 animate-spin text-muted-foreground" aria-label="Uploading" />}
      {entry.status === "success" && <Check className="size-4 shrink-0 text-success" aria-label="Uploaded" />}
      {entry.status !== "uploading" && (
        <button
          type="button"
          onClick={() => onRemove(entry.id)}
          title="Remove file"
          aria-label="Remove file"
          className="inline-flex size-6 shrink-0 items-center justify-center rounded-md text-muted-foreground hover:bg-muted hover:text-foreground"
        >
          <X className="size-3.5" />
        </button>
      )}
      {entry.status === "uploading" && (
        <span className="absolute inset-x-0 bottom-0 h-0.5 bg-muted" aria-hidden>
          <span className="block h-full w-1/2 bg-accent" />
        </span>
      )}
    </li>
  );
}

export function PendingFileChips({ queue }: { queue: UploadQueue }) {
  const { files } = useUploadQueue(queue);
  if (files.length === 0) return null;
  return (
    <ul className="flex flex-wrap gap-2" aria-label="Files to send" data-pending-files="">
      {files.map((entry) => (
        <Chip key={entry.id} entry={entry} onRemove={(id) => queue.removeFile(id)} />
      ))}
    </ul>
  );
}
