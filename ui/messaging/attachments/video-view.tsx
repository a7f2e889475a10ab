/** A video attachment: the player with controls, then the name and the size. */
import type { Attachment } from "../store";
import { formatFileSize } from "./sizes";

export function VideoView({ attachment }: { attachment: Attachment }) {
  return (
    <figure className="w-96 max-w-full" data-attachment="video">
      <video
        src={attachment.url}
        controls
        playsInline
        preload="auto"
        className="block max-h-80 w-full rounded-lg bg-black"
        onError={(event) => console.error("Video playback error:", attachment.url, attachment.contentType, event.currentTarget.error)}
      />
      <figcaption className="mt-1 flex items-baseline gap-2 text-xs text-muted-foreground">
        <span className="truncate font-medium text-foreground" title={attachment.name}>
          {attachment.name}
        </span>
        <span className="shrink-0">{formatFileSize(attachment.size)}</span>
      </figcaption>
    </figure>
  );
}
