/** The presence shown for workspace members, and how a presence dot looks. */

export type Presence = "online" | "away" | "offline" | "unknown";
export type PresenceDot = "online" | "away" | "ring";

export function presenceValue(value: unknown): Presence {
  return value === "online" || value === "away" || value === "offline" ? value : "unknown";
}

/** The presence map's value, else the member record's own presence, else "unknown". */
export function shownPresence(
  userId: string,
  map: Readonly<Record<string, Presence>>,
  member?: { presence?: unknown } | null,
): Presence {
  const mapped = Object.hasOwn(map, userId) ? map[userId] : undefined;
  if (mapped !== undefined) return presenceValue(mapped);
  return presenceValue(member?.presence);
}

/** Filled green for online, filled amber for away, otherwise an empty ring. */
export function presenceDot(presence: Presence): PresenceDot {
  return presence === "online" ? "online" : presence === "away" ? "away" : "ring";
}

/** Every member with the presence to show; presence of people outside the member list is not shown. */
export function membersWithPresence<M extends { id: string; presence?: unknown }>(
  members: readonly M[],
  map: Readonly<Record<string, Presence>>,
): (M & { presence: Presence })[] {
  return members.map((member) => ({ ...member, presence: shownPresence(member.id, map, member) }));
}

export const PRESENCE_LABEL: Record<Presence, string> = {
  online: "Online",
  away: "Away",
  offline: "Offline",
  unknown: "Offline",
};
