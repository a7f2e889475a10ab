/** An image attachment: a thumbnail button that opens the viewer on its message's images. */
import type { Attachment } from "../store";
import { viewerOpening } from "./attachment-kinds";
import { imageViewer } from "./image-viewer-state";

export function ImageView({ attachment, group }: { attachment: Attachment; group: readonly Attachment[] }) {
  const open = () => {
    const { images, start } = viewerOpening(group, attachment);
    imageViewer.getState().openImages(images, start);
  };
  return (
    <button
      type="button"
      onClick={open}
      className="group/image block w-60 max-w-full overflow-hidden rounded-lg border border-border bg-muted text-left"
      data-attachment="image"
      aria-label={`Open image ${attachment.name}`}
    >
      <img src={attachment.url} alt={attachment.name} loading="lazy" className="block h-44 w-full object-cover transition-opacity group-hover/image:opacity-90" />
      <span className="block truncate px-2 py-1 text-xs text-muted-foreground" title={attachment.name}>
        {attachment.name}
      </span>
    </button>
  );
}
