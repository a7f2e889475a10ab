/**
 * Reading channel records, and pure changes to the loader's channel list: read marks, unread notifications,
 * new messages and marking the open channel read; plus the presence values.
 */
import type { Channel, WireMessage } from "../../messaging/chat-api/wire";
import { wireSequence } from "../../messaging/store/normalize";
import { idText, isRecord, parseInteger } from "../../shared/values";

export type ReadMarks = ReadonlyMap<string, number>;
export type Presence = "online" | "away" | "offline" | "unknown";

/** `last_message_id` when it is a positive number, else `last_message_seq`, else 0. */
export function latestSeqOfChannel(channel: Channel): number {
  const byId = parseInteger(channel.last_message_id);
  if (byId !== undefined && byId > 0) return byId;
  return parseInteger(channel.last_message_seq) ?? 0;
}

const replaceChannel = (channels: readonly Channel[], id: string, change: (channel: Channel) => Channel): Channel[] =>
  channels.map((channel) => (channel.id === id ? change(channel) : channel));

/** A freshly loaded list: channels the user already read locally show no unread count. */
export function applyReadMarks(channels: readonly Channel[], marks: ReadMarks): Channel[] {
  return channels.map((channel) => {
    const mark = marks.get(channel.id);
    if (mark === undefined) return channel;
    const latest = latestSeqOfChannel(channel);
    if (latest <= 0 || latest > mark || channel.unread_count === 0) return channel;
    return { ...channel, unread_count: 0, last_read_seq: Math.max(parseInteger(channel.last_read_seq) ?? 0, mark) };
  });
}

/** An unread notification; a count older than the local read mark shows as 0. */
export function applyUnread(
  channels: readonly Channel[],
  marks: ReadMarks,
  channelId: string,
  unreadCount: number | undefined,
  sequence: number | undefined,
): Channel[] {
  return replaceChannel(channels, channelId, (channel) => {
    const s = sequence !== undefined && sequence > 0 ? sequence : latestSeqOfChannel(channel);
    const mark = marks.get(channelId);
    const stale = mark !== undefined && s > 0 && s <= mark;
    const next: Channel = { ...channel, unread_count: stale ? 0 : unreadCount };
    if (s > 0) next.last_message_seq = s;
    return next;
  });
}

/** A new message of channel `channelId`; the open channel's count stays 0. */
export function applyNewMessage(channels: readonly Channel[], channelId: string, wire: WireMessage, isOpen: boolean): Channel[] {
  const q = wireSequence(wire);
  return replaceChannel(channels, channelId, (channel) => {
    const next: Channel = {
      ...channel,
      last_message_id: wire.id === undefined || wire.id === null ? channel.last_message_id : String(wire.id),
      last_message_user_id: wire.user_id === undefined || wire.user_id === null ? null : String(wire.user_id),
    };
    if (typeof wire.text === "string") next.last_message_text = wire.text;
    const timestamp = parseInteger(wire.timestamp);
    if (timestamp !== undefined) next.last_message_timestamp = timestamp;
    if (q > 0) next.last_message_seq = q;
    if (isOpen) next.unread_count = 0;
    return next;
  });
}

/** The open channel marked read now, up to sequence `s` when there is one. */
export function markReadInList(channels: readonly Channel[], channelId: string, s: number, nowIso: string): Channel[] {
  return replaceChannel(channels, channelId, (channel) => ({
    ...channel,
    last_read_at: nowIso,
    last_read_seq: s > 0 ? s : channel.last_read_seq,
    unread_count: 0,
  }));
}

export function raiseMark(marks: ReadMarks, channelId: string, seq: number): Map<string, number> {
  const next = new Map(marks);
  next.set(channelId, Math.max(marks.get(channelId) ?? 0, seq));
  return next;
}

export function presenceValue(value: unknown): Presence {
  return value === "online" || value === "away" || value === "offline" ? value : "unknown";
}

/** Trimmed, non-empty, unique ids (first occurrence wins), at most 250. */
export function presenceQueryIds(ids: readonly unknown[]): string[] {
  const unique = new Set<string>();
  for (const id of ids) {
    if (typeof id !== "string" && typeof id !== "number") continue;
    const trimmed = String(id).trim();
    if (trimmed !== "") unique.add(trimmed);
    if (unique.size === 250) break;
  }
  return [...unique];
}

/** Merges presence entries ({userId, presence}) into the map; entries without a user id are skipped. */
export function mergePresence(map: Readonly<Record<string, Presence>>, users: readonly unknown[]): Record<string, Presence> {
  if (users.length === 0) return map as Record<string, Presence>;
  const next = { ...map };
  for (const entry of users) {
    if (typeof entry !== "object" || entry === null) continue;
    const { userId, presence } = entry as { userId?: unknown; presence?: unknown };
    if ((typeof userId !== "string" && typeof userId !== "number") || String(userId) === "") continue;
    next[String(userId)] = presenceValue(presence);
  }
  return next;
}

export const isAssistant = (channel: Pick<Channel, "name">) => channel.name.toLowerCase() === "assistant";

/** Channels that are neither direct messages nor the assistant. */
export function regularChannels<C extends Pick<Channel, "name" | "is_dm">>(channels: readonly C[]): C[] {
  return channels.filter((channel) => !channel.is_dm && !isAssistant(channel));
}

export function directMessageChannels<C extends Pick<Channel, "is_dm">>(channels: readonly C[]): C[] {
  return channels.filter((channel) => channel.is_dm === true);
}

/** "general" (any case), else the first regular channel, else none (the home view). */
export function fallbackChannel<C extends Pick<Channel, "id" | "name" | "is_dm">>(channels: readonly C[]): C | null {
  return channels.find((channel) => channel.name.toLowerCase() === "general") ?? regularChannels(channels)[0] ?? null;
}

/** Reads a channel record of the chat service; ids become texts and `org_id` defaults to the workspace. */
export function readChannel(value: unknown, orgId: string): Channel | null {
  if (!isRecord(value)) return null;
  const id = idText(value.id);
  if (!id) return null;
  const record = value as Partial<Channel>;
  return {
    ...(value as Channel),
    id,
    name: typeof record.name === "string" ? record.name : "",
    is_dm: record.is_dm === true,
    is_public: record.is_public === true,
    org_id: idText(value.org_id) ?? orgId,
  };
}

/** Oldest first; a creation time that does not parse counts as the epoch. */
export function byCreatedAt(a: Pick<Channel, "created_at">, b: Pick<Channel, "created_at">): number {
  const x = Date.parse(a.created_at);
  const y = Date.parse(b.created_at);
  return (Number.isNaN(x) ? 0 : x) - (Number.isNaN(y) ? 0 : y);
}

/** A channel change pushed to every member: its shared fields (name, description, visibility) merged into the listed channel. */
export function applyChannelChanges(channels: readonly Channel[], channelId: string, changes: Partial<Channel> | null): Channel[] {
  if (!changes || Object.keys(changes).length === 0) return channels as Channel[];
  return replaceChannel(channels, channelId, (channel) => ({ ...channel, ...changes, id: channel.id }));
}
