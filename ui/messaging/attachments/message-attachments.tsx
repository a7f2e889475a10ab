/**
 * The attachments of one message, each drawn by its kind: images as
 * thumbnails (the message's images form the viewer's group), videos, audio
 * players and file cards.
 */
import type { Attachment } from "../store";
import { attachmentView } from "./attachment-kinds";
import { AudioPlayer } from "./audio-player";
import { FileCard } from "./file-card";
import { ImageView } from "./image-view";
import { VideoView } from "./video-view";

export function AttachmentView({ attachment, group, compact }: { attachment: Attachment; group: readonly Attachment[]; compact?: boolean }) {
  switch (attachmentView(attachment.contentType)) {
    case "image":
      return <ImageView attachment={attachment} group={group} />;
    case "video":
      return <VideoView attachment={attachment} />;
    case "audio":
      return <AudioPlayer attachment={attachment} />;
    default:
      return <FileCard attachment={attachment} compact={compact} />;
  }
}

export function MessageAttachments({ attachments, compact }: { attachments: readonly Attachment[]; compact?: boolean }) {
  return (
    <>
      {attachments.map((attachment) => (
        <AttachmentView key={attachment.id} attachment={attachment} group={attachments} compact={compact} />
      ))}
    </>
  );
}
