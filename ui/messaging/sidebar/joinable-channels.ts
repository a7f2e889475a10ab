/**
 * The public channels a member may join by themselves (ones they left, or
 * that were made before they joined the workspace): read from the service's
 * answer and matched against the typed text.
 */
import { idText, isRecord } from "../../shared/values";
import type { Channel } from "../chat-api/wire";

export interface JoinableChannel {
  channel: Channel;
  description: string;
  memberCount: number;
}

/** The answer's channels, in its order; anything that is not a public channel is dropped. */
export function readJoinable(answer: unknown, orgId: string): JoinableChannel[] {
  if (!Array.isArray(answer)) return [];
  return answer.flatMap((value): JoinableChannel[] => {
    if (!isRecord(value)) return [];
    const id = idText(value.id);
    if (!id || typeof value.name !== "string" || value.is_dm === true || value.is_public !== true) return [];
    const channel: Channel = { ...(value as unknown as Channel), id, org_id: idText(value.org_id) ?? orgId };
    const description = typeof value.description === "string" ? value.description.trim() : "";
    const count = value.member_count;
    return [{ channel, description, memberCount: typeof count === "number" && count >= 0 ? count : 0 }];
  });
}

/** The channels whose name or description holds every word of `query`, case-insensitive. */
export function matchJoinable(list: readonly JoinableChannel[], query: string): JoinableChannel[] {
  const words = query.toLowerCase().split(/\s+/).filter(Boolean);
  if (words.length === 0) return [...list];
  return list.filter(({ channel, description }) => {
    const text = `${channel.name} ${description}`.toLowerCase();
    return words.every((word) => text.includes(word));
  });
}

export const memberCountLabel = (count: number) => `${count} ${count === 1 ? "member" : "members"}`;
