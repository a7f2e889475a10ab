/**
 * Pure changes to a timeline (a map of messages plus their ordered ids). Each
 * answers a new timeline, or the same one when nothing changed, and never
 * changes a record in place.
 *
 * The id list is always kept in message order, so placing one message by a
 * scan (or a page by binary search) gives the same list a full sort would.
 * The map is a layered map, so a change does not copy the whole timeline.
 */
import type { TranscodeFields } from "../../shared/wire";
import { withCurrentUser } from "./normalize";
import { LayeredMap } from "./message-map";
import { insertId, mergeIds } from "./order";
import { TEMP_ID_PREFIX, type Attachment, type Message, type Reaction } from "./types";

export interface Timeline {
  readonly messages: ReadonlyMap<string, Message>;
  readonly messageOrder: readonly string[];
}

export const EMPTY_TIMELINE: Timeline = { messages: new Map(), messageOrder: [] };

const layered = (messages: ReadonlyMap<string, Message>) => LayeredMap.from(messages);

/** The window within which a socket echo replaces an optimistic message of the same author and text. */
export const OPTIMISTIC_MATCH_WINDOW_MS = 5_000;

function withoutId(order: readonly string[], id: string): readonly string[] {
  const index = order.indexOf(id);
  return index === -1 ? order : order.toSpliced(index, 1);
}

/** Inserts the message, or replaces the held one with its id, at its place in message order. */
export function addMessage(timeline: Timeline, message: Message): Timeline {
  const messages = layered(timeline.messages).with(message.id, message);
  const order = timeline.messages.has(message.id) ? withoutId(timeline.messageOrder, message.id) : timeline.messageOrder;
  return { messages, messageOrder: insertId(order, messages, message.id) };
}

/** Shallow-merges a patch; null when the id is not held. */
export function updateMessage(
  timeline: Timeline,
  id: string,
  patch: Partial<Message>,
  currentUserId: string | null,
): Timeline | null {
  const held = timeline.messages.get(id);
  if (!held) return null;
  const next: Message = { ...held, ...patch };
  if (patch.reactions) next.reactions = withCurrentUser(patch.reactions, currentUserId);
  const messages = layered(timeline.messages).with(id, next);
  if ("timestamp" in patch || "messageSeq" in patch) {
    return { messages, messageOrder: insertId(withoutId(timeline.messageOrder, id), messages, id) };
  }
  return { messages, messageOrder: timeline.messageOrder };
}

export function deleteMessage(timeline: Timeline, id: string): Timeline {
  if (!timeline.messages.has(id)) return timeline;
  return { messages: layered(timeline.messages).without(id), messageOrder: withoutId(timeline.messageOrder, id) };
}

/** Keeps emoji already shown in their place and appends new ones in the order received. */
export function orderReactions(previous: readonly Reaction[], next: readonly Reaction[]): Reaction[] {
  if (next.length <= 1 || previous.length === 0) return next.slice();
  const byEmoji = new Map(next.map((reaction) => [reaction.emoji, reaction]));
  const kept: Reaction[] = [];
  for (const old of previous) {
    const match = byEmoji.get(old.emoji);
    if (match) {
      kept.push(match);
      byEmoji.delete(old.emoji);
    }
  }
  return [...kept, ...next.filter((reaction) => byEmoji.get(reaction.emoji) === reaction)];
}

export function setReactions(
  timeline: Timeline,
  id: string,
  reactions: readonly Omit<Reaction, "hasCurrentUser">[],
  currentUserId: string | null,
): Timeline | null {
  const held = timeline.messages.get(id);
  if (!held) return null;
  const ordered = orderReactions(held.reactions, withCurrentUser(reactions, currentUserId));
  return updateMessage(timeline, id, { reactions: ordered }, currentUserId);
}

export function incrementThreadCount(timeline: Timeline, parentId: string, userId: string): Timeline | null {
  const held = timeline.messages.get(parentId);
  if (!held) return null;
  const participants = held.threadParticipantIds.includes(userId)
    ? held.threadParticipantIds
    : [...held.threadParticipantIds, userId];
  return updateMessage(timeline, parentId, { threadCount: held.threadCount + 1, threadParticipantIds: participants }, null);
}

export function markMessageAsFailed(timeline: Timeline, id: string, error: string): Timeline | null {
  return updateMessage(timeline, id, { _optimistic: false, _failed: true, _error: error }, null);
}

/** The service's answer to a send replaces the optimistic message, unless the echo already did. */
export function confirmOptimisticMessage(timeline: Timeline, tempId: string, confirmed: Message): Timeline {
  if (!timeline.messages.has(tempId)) return timeline;
  const withoutTemp = layered(timeline.messages).without(tempId);
  const order = withoutId(timeline.messageOrder, tempId);
  if (withoutTemp.has(confirmed.id)) return { messages: withoutTemp, messageOrder: order };
  const messages = withoutTemp.with(confirmed.id, confirmed);
  return { messages, messageOrder: insertId(order, messages, confirmed.id) };
}

export interface OptimisticMatch {
  userId: string;
  text: string;
  serverTimestamp: number;
}

/**
 * A confirmed message arrives (socket echo): it replaces the first optimistic
 * message of the same author and text sent within five seconds of it.
 */
export function upsertMessageReplacingOptimisticMatch(
  timeline: Timeline,
  confirmed: Message,
  match: OptimisticMatch,
): Timeline {
  if (timeline.messages.has(confirmed.id)) return timeline;
  let base = layered(timeline.messages);
  let order: readonly string[] = timeline.messageOrder;
  // Walking the map is only needed while some optimistic message is pending.
  if (order.some((id) => id.startsWith(TEMP_ID_PREFIX))) {
    for (const [id, message] of timeline.messages) {
      if (
        id.startsWith(TEMP_ID_PREFIX) &&
        message.userId === match.userId &&
        message.text === match.text &&
        Math.abs(message.timestamp - match.serverTimestamp) < OPTIMISTIC_MATCH_WINDOW_MS
      ) {
        base = base.without(id);
        order = withoutId(order, id);
        break;
      }
    }
  }
  const messages = base.with(confirmed.id, confirmed);
  return { messages, messageOrder: insertId(order, messages, confirmed.id) };
}

/** Merges a fetched page by id (fetched records replace held ones) and sorts fully. */
export function mergePage(timeline: Timeline, page: ReadonlyMap<string, Message>): Timeline {
  if (page.size === 0) return timeline;
  const messages = layered(timeline.messages).withMany(page);
  return { messages, messageOrder: mergeIds(timeline.messageOrder, messages, page.keys(), (id) => timeline.messages.has(id)) };
}

/** Merges transcode fields into the attachment with this id, in the listed messages or all that hold it. */
export function applyTranscode(
  timeline: Timeline,
  attachmentId: string,
  fields: TranscodeFields,
  messageIds: readonly string[],
): Timeline {
  const targets =
    messageIds.length > 0
      ? messageIds.filter((id) => timeline.messages.has(id))
      : timeline.messageOrder.filter((id) =>
          timeline.messages.get(id)?.attachments.some((attachment) => attachment.id === attachmentId),
        );
  if (targets.length === 0) return timeline;
  const changes: [string, Message][] = [];
  for (const id of targets) {
    const message = timeline.messages.get(id) as Message;
    if (!message.attachments.some((attachment) => attachment.id === attachmentId)) continue;
    const attachments = message.attachments.map(
      (attachment): Attachment =>
        attachment.id !== attachmentId
          ? attachment
          : {
              ...attachment,
              transcodedUrl: fields.transcodedUrl ?? attachment.transcodedUrl,
              transcodedContentType: fields.transcodedContentType ?? attachment.transcodedContentType,
              transcodeStatus: fields.transcodeStatus ?? attachment.transcodeStatus,
              transcodeError: fields.transcodeError ?? attachment.transcodeError,
            },
    );
    changes.push([id, { ...message, attachments }]);
  }
  if (changes.length === 0) return timeline;
  return { messages: layered(timeline.messages).withMany(changes), messageOrder: timeline.messageOrder };
}
