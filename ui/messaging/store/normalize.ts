/**
 * Wire messages to client records. Every field is read defensively: ids may be
 * numbers or texts, aggregates may arrive as arrays or as JSON texts, and
 * missing fields get their documented defaults.
 */
import { cdnAddress, CDN_BASE_URL } from "../../service/endpoints";
import { idText, isRecord, parseInteger } from "../../shared/values";
import type { WireMessage } from "../chat-api/wire";
import type { Attachment, Message, Reaction } from "./types";

/** An array, or a JSON text holding one; anything else (including bad JSON) gives nothing. */
export function arrayOrJson(value: unknown): unknown[] | undefined {
  if (Array.isArray(value)) return value;
  if (typeof value === "string") {
    try {
      const parsed: unknown = JSON.parse(value);
      return Array.isArray(parsed) ? parsed : undefined;
    } catch {
      return undefined;
    }
  }
  return undefined;
}

const text = (value: unknown): string => (typeof value === "string" ? value : "");
const textOrNull = (value: unknown): string | null => (typeof value === "string" ? value : null);
const first = (record: Record<string, unknown>, ...names: string[]): unknown => {
  for (const name of names) if (record[name] !== undefined && record[name] !== null) return record[name];
  return undefined;
};

/** The sequence of a wire message: a positive numeric id, else `message_seq`/`messageSeq`; 0 when none. */
export function wireSequence(wire: WireMessage): number {
  if (typeof wire.id === "number" && Number.isFinite(wire.id) && wire.id > 0) return wire.id;
  const parsed = parseInteger(first(wire, "message_seq", "messageSeq"));
  return parsed !== undefined && parsed > 0 ? parsed : 0;
}

export function withCurrentUser(reactions: readonly Omit<Reaction, "hasCurrentUser">[], currentUserId: string | null): Reaction[] {
  return reactions.map((reaction) => ({
    emoji: reaction.emoji,
    count: reaction.count,
    userIds: reaction.userIds,
    hasCurrentUser: currentUserId !== null && reaction.userIds.includes(currentUserId),
  }));
}

function normaliseReactions(value: unknown, currentUserId: string | null): Reaction[] {
  const entries = arrayOrJson(value) ?? [];
  const reactions: Omit<Reaction, "hasCurrentUser">[] = [];
  for (const entry of entries) {
    if (!isRecord(entry) || typeof entry.emoji !== "string") continue;
    const ids = arrayOrJson(first(entry, "userIds", "user_ids")) ?? [];
    reactions.push({
      emoji: entry.emoji,
      count: parseInteger(entry.count) ?? 0,
      userIds: ids.map(idText).filter((id): id is string => id !== null),
    });
  }
  return withCurrentUser(reactions, currentUserId);
}

export function normaliseAttachment(entry: Record<string, unknown>, cdnBaseUrl: string = CDN_BASE_URL): Attachment {
  const key = text(entry.key);
  const url = typeof entry.url === "string" && entry.url !== "" ? entry.url : cdnAddress(cdnBaseUrl, key);
  const uploadedAt = first(entry, "uploaded_at", "uploadedAt", "created_at");
  return {
    id: idText(entry.id) ?? "",
    key,
    url,
    name: text(entry.name),
    size: parseInteger(entry.size) ?? 0,
    contentType: text(first(entry, "content_type", "contentType")),
    bucket: text(entry.bucket),
    uploadedBy: idText(first(entry, "uploaded_by", "uploadedBy")) ?? "",
    uploadedAt: typeof uploadedAt === "string" || typeof uploadedAt === "number" ? uploadedAt : null,
    transcodedUrl: textOrNull(first(entry, "transcoded_url", "transcodedUrl")),
    transcodedContentType: textOrNull(first(entry, "transcoded_content_type", "transcodedContentType")),
    transcodeStatus: textOrNull(first(entry, "transcode_status", "transcodeStatus")),
    transcodeError: textOrNull(first(entry, "transcode_error", "transcodeError")),
  };
}

/** Builds the client record of a wire message; answers null for a record without an id. */
export function normaliseMessage(wire: WireMessage, currentUserId: string | null, cdnBaseUrl: string = CDN_BASE_URL): Message | null {
  const id = idText(wire.id);
  if (id === null) return null;
  const message: Message = {
    id,
    text: text(wire.text),
    userId: idText(wire.user_id) ?? "",
    timestamp: parseInteger(wire.timestamp) ?? 0,
    edited: wire.edited === true,
    deleted: wire.deleted === true,
    attachments: (arrayOrJson(first(wire, "attachments_agg", "attachments")) ?? [])
      .filter(isRecord)
      .map((entry) => normaliseAttachment(entry, cdnBaseUrl)),
    isBot: wire.is_bot === true,
    botName: textOrNull(first(wire, "bot_name", "botName")),
    botAvatarUrl: textOrNull(first(wire, "bot_avatar_url", "botAvatarUrl")),
    reactions: normaliseReactions(wire.reactions_agg, currentUserId),
    threadCount: parseInteger(wire.thread_count) ?? 0,
    threadParticipantIds: (arrayOrJson(wire.thread_participant_ids) ?? [])
      .map(idText)
      .filter((value): value is string => value !== null),
  };
  const seq = wireSequence(wire);
  if (seq > 0) message.messageSeq = seq;
  const lastReplyAt = parseInteger(wire.thread_last_reply_at);
  if (lastReplyAt !== undefined && lastReplyAt > 0) message.threadLastReplyAt = lastReplyAt;
  if (wire.blocks !== undefined && wire.blocks !== null) {
    const blocks = arrayOrJson(wire.blocks);
    if (blocks) message.blocks = blocks;
  }
  const pollData = first(wire, "poll_data", "pollData");
  if (pollData !== undefined) message.pollData = pollData;
  return message;
}

/** Normalises a page into a map keyed by id (a later duplicate replaces an earlier one). */
export function normalisePage(page: unknown, currentUserId: string | null, cdnBaseUrl?: string): Map<string, Message> {
  const map = new Map<string, Message>();
  if (!Array.isArray(page)) return map;
  for (const wire of page) {
    if (!isRecord(wire)) continue;
    const message = normaliseMessage(wire, currentUserId, cdnBaseUrl);
    if (message) map.set(message.id, message);
  }
  return map;
}
