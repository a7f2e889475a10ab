/**
 * The socket frames that change an open thread, checked and reduced to what
 * the thread controller applies. A frame that lacks what its event needs is
 * dropped here, in one place.
 */
import { idText, isRecord, type JsonRecord } from "../../shared/values";
import type { TranscodeFields } from "../../shared/wire";

export type ThreadEvent =
  | { type: "thread-added" | "thread-edited"; channelId: string; thread: JsonRecord }
  | { type: "thread-deleted"; channelId: string; threadId: string }
  | { type: "message-deleted"; channelId: string; messageId: string }
  | {
      type: "attachment-transcode-updated";
      channelId: string;
      attachmentId: string;
      fields: TranscodeFields;
      threadReplyIds: string[];
      parentMessageIds: string[];
    };

const ids = (value: unknown): string[] => (Array.isArray(value) ? value.map(idText).filter((id): id is string => id !== null) : []);

function transcodeField(record: JsonRecord, snake: string, camel: string): string | null | undefined {
  const value = record[snake] !== undefined ? record[snake] : record[camel];
  if (value === undefined) return undefined;
  return typeof value === "string" ? value : null;
}

export function readThreadEvent(type: string, frame: JsonRecord): ThreadEvent | null {
  const channelId = idText(frame.channelId);
  if (!channelId) return null;
  switch (type) {
    case "thread-added":
    case "thread-edited":
      return isRecord(frame.thread) ? { type, channelId, thread: frame.thread } : null;
    case "thread-deleted": {
      const threadId = idText(frame.threadId);
      return threadId ? { type, channelId, threadId } : null;
    }
    case "message-deleted": {
      const messageId = idText(frame.messageId);
      return messageId ? { type, channelId, messageId } : null;
    }
    case "attachment-transcode-updated": {
      const attachment = frame.attachment;
      if (!isRecord(attachment)) return null;
      const attachmentId = idText(attachment.id);
      if (!attachmentId) return null;
      const fields: TranscodeFields = {};
      const url = transcodeField(attachment, "transcoded_url", "transcodedUrl");
      const contentType = transcodeField(attachment, "transcoded_content_type", "transcodedContentType");
      const status = transcodeField(attachment, "transcode_status", "transcodeStatus");
      const error = transcodeField(attachment, "transcode_error", "transcodeError");
      if (url !== undefined) fields.transcodedUrl = url;
      if (contentType !== undefined) fields.transcodedContentType = contentType;
      if (status !== undefined) fields.transcodeStatus = status;
      if (error !== undefined) fields.transcodeError = error;
      return {
        type,
        channelId,
        attachmentId,
        fields,
        threadReplyIds: ids(frame.threadReplyIds),
        parentMessageIds: ids(frame.parentMessageIds),
      };
    }
    default:
      return null;
  }
}
