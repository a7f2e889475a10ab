/**
 * One file shared in a channel, as the files browser lists it: the service's
 * snake_case entry read into the client's record, and the file's kind.
 */
import { attachmentView } from "../messaging/attachments/attachment-kinds";
import { idText, isRecord, parseInteger, textOrNull } from "../shared/values";

export interface SharedFile {
  id: string;
  key: string;
  url: string;
  name: string;
  /** Bytes. */
  size: number;
  contentType: string;
  bucket: string;
  uploadedBy: string;
  /** A date text the system can parse. */
  uploadedAt: string;
  messageId: string;
  /** The thread's first message when the file came in a thread reply, else null. */
  parentMessageId: string | null;
  channelId: string;
  channelName: string;
  /** "channel" or "dm". */
  channelType: string;
  uploaderName: string;
  uploaderAvatar: string | null;
}

const text = (value: unknown): string => textOrNull(value) ?? "";

/** Reads one entry of the service's `files` list; nothing when it lacks an id, an address or a channel. */
export function readSharedFile(value: unknown): SharedFile | null {
  if (!isRecord(value)) return null;
  const id = idText(value.id);
  const url = textOrNull(value.url);
  const channelId = idText(value.channel_id);
  if (id === null || !url || channelId === null) return null;
  const size = parseInteger(value.size);
  return {
    id,
    key: text(value.key),
    url,
    name: text(value.name) || "file",
    size: size !== undefined && size > 0 ? size : 0,
    contentType: text(value.content_type),
    bucket: text(value.bucket),
    uploadedBy: idText(value.uploaded_by) ?? "",
    uploadedAt: text(value.uploaded_at),
    messageId: idText(value.message_id) ?? "",
    parentMessageId: idText(value.parent_message_id),
    channelId,
    channelName: text(value.channel_name),
    channelType: text(value.channel_type) || "channel",
    uploaderName: text(value.uploader_name),
    uploaderAvatar: textOrNull(value.uploader_avatar),
  };
}

export type FileKind = "image" | "video" | "audio" | "document";

/** An image, a video or audio by the start of its content type; anything else is a document. */
export function fileKind(contentType: string): FileKind {
  const view = attachmentView(contentType);
  return view === "file" ? "document" : view;
}

/** The upload day as a short US month and day ("Mar 4"); empty for a date that does not parse. */
export function uploadDateLabel(uploadedAt: string): string {
  const time = Date.parse(uploadedAt);
  if (Number.isNaN(time)) return "";
  return new Date(time).toLocaleDateString("en-US", { month: "short", day: "numeric" });
}

/** Where a file's tile leads: its channel and the timeline message that carried it. */
export function fileLocation(file: SharedFile): { channelId: string; messageId: string } {
  return { channelId: file.channelId, messageId: file.parentMessageId ?? file.messageId };
}
