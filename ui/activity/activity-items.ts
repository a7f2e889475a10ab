/**
 * Activity items as the feed shows them: reading the service's records, the
 * texts of each kind, the filters, the merge of an older page and the
 * timestamp label. Pure: no React, no requests.
 */
import { idText, isRecord, type JsonRecord } from "../shared/values";

export type ActivityKind = "mention" | "channel_mention" | "here_mention" | "keyword" | "thread_reply" | "reaction";

export interface ActivityActor {
  id: string;
  name: string;
  email: string | null;
}

export interface ActivityItem {
  id: string;
  kind: string;
  sourceType: string;
  sourceId: string;
  channelId: string;
  channelName: string;
  isDm: boolean;
  messageId: string | null;
  threadId: string | null;
  actor: ActivityActor;
  previewText: string;
  emoji: string | null;
  occurredAt: number;
  timestampLabel: string;
  unread: boolean;
}

export interface ActivityPage {
  items: ActivityItem[];
  nextCursor: string | null;
  hasMore: boolean;
}

export type ActivityFilter = "All" | "Mentions" | "Reactions" | "Threads" | "Keywords";

export const ACTIVITY_FILTERS: readonly ActivityFilter[] = ["All", "Mentions", "Reactions", "Threads", "Keywords"];

interface KindTexts {
  verb: string;
  label: string;
  filter: ActivityFilter;
}

const KIND_TEXTS: Record<ActivityKind, KindTexts> = {
  mention: { verb: "mentioned you", label: "Mention", filter: "Mentions" },
  channel_mention: { verb: "mentioned the channel", label: "Mention", filter: "Mentions" },
  here_mention: { verb: "mentioned people here", label: "Mention", filter: "Mentions" },
  keyword: { verb: "matched your keyword", label: "Keyword match", filter: "Keywords" },
  thread_reply: { verb: "replied in a thread", label: "Thread reply", filter: "Threads" },
  reaction: { verb: "reacted", label: "Reaction", filter: "Reactions" },
};

export const EMPTY_FILTER_TEXTS: Record<ActivityFilter, string> = {
  All: "Mentions, reactions, thread replies, and keyword matches will appear here.",
  Mentions: "Direct mentions, @channel, and @here messages will appear here.",
  Reactions: "Reactions to your messages will appear here.",
  Threads: "Replies in threads you follow will appear here.",
  Keywords: "Messages matching your notification keywords will appear here.",
};

function kindTexts(kind: string): KindTexts | null {
  return Object.prototype.hasOwnProperty.call(KIND_TEXTS, kind) ? KIND_TEXTS[kind as ActivityKind] : null;
}

/** What follows the actor's name: a reaction names its emoji when it has one. */
export function activityVerb(item: Pick<ActivityItem, "kind" | "emoji">): string {
  if (item.kind === "reaction") return item.emoji ? `reacted ${item.emoji}` : "reacted";
  return kindTexts(item.kind)?.verb ?? "did something";
}

export function activityLabel(kind: string): string {
  return kindTexts(kind)?.label ?? "Activity";
}

export function matchesFilter(item: Pick<ActivityItem, "kind">, filter: ActivityFilter): boolean {
  return filter === "All" || kindTexts(item.kind)?.filter === filter;
}

export function filterItems(items: readonly ActivityItem[], filter: ActivityFilter): ActivityItem[] {
  return items.filter((item) => matchesFilter(item, filter));
}

/** The first letters of the first two words of the name, upper-cased, or "?". */
export function actorInitials(name: string): string {
  const letters = name
    .trim()
    .split(/\s+/)
    .filter(Boolean)
    .slice(0, 2)
    .map((word) => [...word][0] ?? "")
    .join("")
    .toUpperCase();
  return letters || "?";
}

/** The camel-case key's value, else the snake-case key's. */
function field(raw: JsonRecord, camel: string, snake: string): unknown {
  const value = raw[camel];
  return value === undefined || value === null ? raw[snake] : value;
}

function text(value: unknown): string | null {
  return typeof value === "string" ? value : typeof value === "number" && Number.isFinite(value) ? String(value) : null;
}

function trimmed(value: unknown): string {
  return typeof value === "string" ? value.trim() : "";
}

function actorName(raw: JsonRecord, email: string | null): string {
  const name = trimmed(raw.actorName) || trimmed(raw.actor_name);
  if (name) return name;
  const local = email?.includes("@") ? email.slice(0, email.indexOf("@")).trim() : "";
  return local || "Someone";
}

/** `occurredAt` in milliseconds: values above 10^12 already are, smaller ones are seconds. */
export function occurredAtMs(occurredAt: number): number {
  return occurredAt > 1e12 ? occurredAt : occurredAt * 1000;
}

function sameDay(a: Date, b: Date): boolean {
  return a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();
}

/** The label beside an item's kind: "Just now", "5m ago", a time, "Yesterday", a weekday or a date. */
export function timestampLabel(occurredAt: number, now: number = Date.now(), locale?: string): string {
  if (!Number.isFinite(occurredAt) || occurredAt <= 0) return "Recently";
  const at = new Date(occurredAtMs(occurredAt));
  if (Number.isNaN(at.getTime())) return "Recently";
  const elapsed = now - at.getTime();
  if (elapsed < 60_000) return "Just now";
  if (elapsed < 3_600_000) return `${Math.max(1, Math.floor(elapsed / 60_000))}m ago`;
  const today = new Date(now);
  if (sameDay(at, today)) return at.toLocaleTimeString(locale, { hour: "numeric", minute: "2-digit" });
  const yesterday = new Date(today.getFullYear(), today.getMonth(), today.getDate() - 1);
  if (sameDay(at, yesterday)) return "Yesterday";
  if (elapsed < 7 * 86_400_000) return at.toLocaleDateString(locale, { weekday: "long" });
  return at.toLocaleDateString(locale, { month: "short", day: "numeric" });
}

/** One entry of the service's `activity` array; null when it has no id. */
export function readActivityItem(raw: unknown, now: number = Date.now()): ActivityItem | null {
  if (!isRecord(raw)) return null;
  const id = idText(raw.id);
  if (!id) return null;
  const email = text(field(raw, "actorEmail", "actor_email"));
  const rawTime = field(raw, "occurredAt", "occurred_at");
  const occurredAt = typeof rawTime === "number" && Number.isFinite(rawTime) ? rawTime : Number(text(rawTime) ?? 0) || 0;
  return {
    id,
    kind: text(raw.kind) ?? "",
    sourceType: text(field(raw, "sourceType", "source_type")) ?? "message",
    sourceId: idText(field(raw, "sourceId", "source_id")) ?? id,
    channelId: idText(field(raw, "channelId", "channel_id")) ?? "",
    channelName: text(field(raw, "channelName", "channel_name")) ?? "",
    isDm: Boolean(field(raw, "isDm", "is_dm")),
    messageId: idText(field(raw, "messageId", "message_id")),
    threadId: idText(field(raw, "threadId", "thread_id")),
    actor: { id: idText(field(raw, "actorUserId", "actor_user_id")) ?? "unknown", name: actorName(raw, email), email },
    previewText: trimmed(raw.previewText) || trimmed(raw.preview_text) || "Activity unavailable.",
    emoji: text(raw.emoji),
    occurredAt,
    timestampLabel: timestampLabel(occurredAt, now),
    unread: Boolean(raw.unread),
  };
}

/** The answer of GET /activity: the items in order, the cursor and whether more exist. */
export function readActivityPage(body: unknown, now: number = Date.now()): ActivityPage {
  const record = isRecord(body) ? body : {};
  const list = Array.isArray(record.activity) ? record.activity : [];
  const items = list.map((raw) => readActivityItem(raw, now)).filter((item): item is ActivityItem => item !== null);
  return { items, nextCursor: idText(record.next_cursor), hasMore: record.has_more === true };
}

/** The list with an older page appended: items already shown are not added twice. */
export function appendOlder(list: readonly ActivityItem[], page: readonly ActivityItem[]): ActivityItem[] {
  const seen = new Set(list.map((item) => item.id));
  const added: ActivityItem[] = [];
  for (const item of page) {
    if (seen.has(item.id)) continue;
    seen.add(item.id);
    added.push(item);
  }
  return [...list, ...added];
}

/** The ids to mark read: the page's unread items, trimmed, empty ones dropped. */
export function unreadIds(items: readonly Pick<ActivityItem, "id" | "unread">[]): string[] {
  return items.filter((item) => item.unread).map((item) => item.id.trim()).filter((id) => id.length > 0);
}

export function unreadCount(items: readonly Pick<ActivityItem, "unread">[]): number {
  return items.reduce((count, item) => count + (item.unread ? 1 : 0), 0);
}

/** Where the item happened: "Direct message", "#name" or "Channel". */
export function locationLabel(item: Pick<ActivityItem, "isDm" | "channelName">): string {
  if (item.isDm) return "Direct message";
  return item.channelName ? `#${item.channelName}` : "Channel";
}
