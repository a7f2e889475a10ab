/** Any other attachment: its type icon, name and size, and a link that downloads it under its name. */
import { Download } from "lucide-react";
import { cn } from "../../components/cn";
import type { Attachment } from "../store";
import { FileIcon } from "./file-icon";
import { formatFileSize } from "./sizes";

export function FileCard({ attachment, compact = false }: { attachment: Attachment; compact?: boolean }) {
  return (
    <div
      className={cn("flex max-w-full items-center gap-3 rounded-lg border border-border bg-surface", compact ? "w-60 p-1.5" : "w-80 p-2.5")}
      data-attachment="file"
    >
      <span className={cn("flex shrink-0 items-center justify-center rounded-md bg-muted text-muted-foreground", compact ? "size-8" : "size-10")}>
        <FileIcon contentType={attachment.contentType} className="size-5" />
      </span>
      <span className="min-w-0 flex-1">
        <span className="block truncate text-sm font-medium" title={attachment.name}>
          {attachment.name}
        </span>
        <span className="block text-xs text-muted-foreground">{formatFileSize(attachment.size)}</span>
      </span>
      <a
        href={attachment.url}
        download={attachment.name}
        title="Download file"
        aria-label="Download file"
        className="inline-flex size-8 shrink-0 items-center justify-center rounded-md text-muted-foreground hover:bg-muted hover:text-foreground"
      >
        <Download className="size-4" />
      </a>
    </div>
  );
}
