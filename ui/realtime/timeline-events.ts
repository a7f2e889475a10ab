/**
 * The socket events that change the open timeline, checked and reduced to the
 * fields the channel store uses. The dispatcher builds them; the store applies them.
 */
import { idText, isRecord, type JsonRecord } from "../shared/values";
import type { TimelineEvent, TranscodeFields, WireReactionUpdate } from "../shared/wire";

export type { TimelineEvent, TimelineEventSink, TranscodeFields, WireReactionUpdate } from "../shared/wire";

const countOf = (value: unknown): number => {
  const number = typeof value === "number" ? value : typeof value === "string" && value.trim() !== "" ? Number(value) : NaN;
  return Number.isFinite(number) ? number : 0;
};

export function reactionUpdates(value: unknown): WireReactionUpdate[] {
  if (!Array.isArray(value)) return [];
  const reactions: WireReactionUpdate[] = [];
  for (const entry of value) {
    if (!isRecord(entry) || typeof entry.emoji !== "string") continue;
    const userIds = Array.isArray(entry.userIds) ? entry.userIds.map(idText).filter((id): id is string => id !== null) : [];
    reactions.push({ emoji: entry.emoji, count: countOf(entry.count), userIds });
  }
  return reactions;
}

function transcodeField(record: JsonRecord, snake: string, camel: string): string | null | undefined {
  const value = record[snake] !== undefined ? record[snake] : record[camel];
  if (value === undefined) return undefined;
  return typeof value === "string" ? value : null;
}

/**
 * Reads a timeline event from a frame of the given type; answers null when the
 * frame lacks what the event needs (for example a channel or message id).
 */
export function readTimelineEvent(frame: JsonRecord & { type: string }): TimelineEvent | null {
  const channelId = idText(frame.channelId);
  switch (frame.type) {
    case "message":
      if (!channelId || !isRecord(frame.message)) return null;
      return { type: "message", channelId, message: frame.message };
    case "message-edited": {
      const message = frame.message;
      if (!channelId || !isRecord(message)) return null;
      const messageId = idText(message.id);
      if (!messageId || typeof message.text !== "string") return null;
      return { type: "message-edited", channelId, messageId, text: message.text };
    }
    case "message_updated": {
      const source = isRecord(frame.payload) ? frame.payload : frame;
      const messageId = idText(source.messageId);
      if (!messageId) return null;
      const event: TimelineEvent = { type: "message_updated", messageId, blocks: source.blocks };
      if (source.pollData !== undefined) event.pollData = source.pollData;
      return event;
    }
    case "message-deleted": {
      const messageId = idText(frame.messageId);
      if (!channelId || !messageId) return null;
      return { type: "message-deleted", channelId, messageId };
    }
    case "thread-added": {
      if (!channelId || !isRecord(frame.thread)) return null;
      const parentMessageId = idText(frame.thread.parent_message_id);
      const userId = idText(frame.thread.user_id);
      if (!parentMessageId || !userId) return null;
      return { type: "thread-added", channelId, parentMessageId, userId };
    }
    case "reaction-toggled": {
      const messageId = idText(frame.messageId);
      if (!channelId || !messageId) return null;
      return { type: "reaction-toggled", channelId, messageId, reactions: reactionUpdates(frame.reactions) };
    }
    case "attachment-transcode-updated": {
      const attachment = frame.attachment;
      if (!channelId || !isRecord(attachment)) return null;
      const attachmentId = idText(attachment.id);
      if (!attachmentId) return null;
      const fields: TranscodeFields = {};
      const url = transcodeField(attachment, "transcoded_url", "transcodedUrl");
      const type = transcodeField(attachment, "transcoded_content_type", "transcodedContentType");
      const status = transcodeField(attachment, "transcode_status", "transcodeStatus");
      const error = transcodeField(attachment, "transcode_error", "transcodeError");
      if (url !== undefined) fields.transcodedUrl = url;
      if (type !== undefined) fields.transcodedContentType = type;
      if (status !== undefined) fields.transcodeStatus = status;
      if (error !== undefined) fields.transcodeError = error;
      const messageIds = Array.isArray(frame.messageIds)
        ? frame.messageIds.map(idText).filter((id): id is string => id !== null)
        : [];
      return { type: "attachment-transcode-updated", channelId, attachmentId, fields, messageIds };
    }
    default:
      return null;
  }
}
