/**
 * How an attachment is shown: the view chosen by its content type, the icon of
 * a file card, the images of one message (the viewer's group) and the file an
 * audio player plays.
 */
import type { Attachment } from "../store";

export type AttachmentView = "image" | "video" | "audio" | "file";

const normalType = (contentType: string | null | undefined) => (contentType ?? "").trim().toLowerCase();

export function attachmentView(contentType: string | null | undefined): AttachmentView {
  const type = normalType(contentType);
  if (type.startsWith("image/")) return "image";
  if (type.startsWith("video/")) return "video";
  if (type.startsWith("audio/")) return "audio";
  return "file";
}

export type FileIconKind = "image" | "video" | "audio" | "archive" | "document" | "file";

const DOCUMENT_MARKS = ["pdf", "document", "text", "msword", "officedocument"];

export function fileIconKind(contentType: string | null | undefined): FileIconKind {
  const view = attachmentView(contentType);
  if (view !== "file") return view;
  const type = normalType(contentType);
  if (type.includes("zip") || type.includes("compressed")) return "archive";
  if (DOCUMENT_MARKS.some((mark) => type.includes(mark))) return "document";
  return "file";
}

export interface ViewerImage {
  url: string;
  name: string;
}

/** The images among a message's attachments, in order: what the viewer pages through. */
export function imageGroup(attachments: readonly Attachment[]): ViewerImage[] {
  return attachments.filter((a) => attachmentView(a.contentType) === "image").map((a) => ({ url: a.url, name: a.name }));
}

/** What the viewer opens on when one image of a message is clicked: the message's images, starting at that one. */
export function viewerOpening(group: readonly Attachment[], clicked: Attachment): { images: ViewerImage[]; start: number } {
  const images = group.filter((a) => attachmentView(a.contentType) === "image");
  const start = images.findIndex((a) => a.id === clicked.id);
  if (start < 0) return { images: [{ url: clicked.url, name: clicked.name }], start: 0 };
  return { images: imageGroup(images), start };
}

/** The file an audio player plays: the transcoded one once it exists. */
export function playbackSource(attachment: Pick<Attachment, "url" | "contentType" | "transcodedUrl" | "transcodedContentType">): { url: string; type: string } {
  if (attachment.transcodedUrl) return { url: attachment.transcodedUrl, type: attachment.transcodedContentType ?? attachment.contentType };
  return { url: attachment.url, type: attachment.contentType };
}
