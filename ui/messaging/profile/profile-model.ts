/**
 * What the profile sheet shows about a person, derived from the record of
 * GET "/users/{userId}": initials, display name, badges, relative last-seen
 * time, local time and zone name, membership date.
 */

export interface WorkspaceStatus {
  statusText: string | null;
  statusEmoji: string | null;
  pauseNotifications: boolean;
}

export interface UserProfile {
  id: string;
  firstName: string;
  lastName: string;
  fullName: string;
  email: string;
  createdAt: string | null;
  timezone: string | null;
  lastSeenAt: number | null;
  workspaceStatus: WorkspaceStatus;
}

const text = (value: unknown): string => (typeof value === "string" ? value : "");
const optionalText = (value: unknown): string | null => (typeof value === "string" && value.trim() !== "" ? value : null);

/** Reads the `user` record of the answer; null when there is none. */
export function readProfile(answer: unknown): UserProfile | null {
  if (typeof answer !== "object" || answer === null) return null;
  const user = (answer as { user?: unknown }).user;
  if (typeof user !== "object" || user === null) return null;
  const record = user as Record<string, unknown>;
  const id = typeof record.id === "number" ? String(record.id) : text(record.id);
  if (!id) return null;
  const status = (typeof record.workspaceStatus === "object" && record.workspaceStatus !== null ? record.workspaceStatus : {}) as Record<string, unknown>;
  const lastSeen = record.lastSeenAt;
  return {
    id,
    firstName: text(record.firstName),
    lastName: text(record.lastName),
    fullName: text(record.fullName),
    email: text(record.email),
    createdAt: optionalText(record.createdAt),
    timezone: optionalText(record.timezone),
    lastSeenAt: typeof lastSeen === "number" && Number.isFinite(lastSeen) ? lastSeen : null,
    workspaceStatus: {
      statusText: optionalText(status.statusText),
      statusEmoji: optionalText(status.statusEmoji),
      pauseNotifications: status.pauseNotifications === true,
    },
  };
}

const firstLetter = (value: string): string => [...value.trim()][0] ?? "";

/** First letters of first and last name, else the e-mail's first letter, else "?"; upper case. */
export function profileInitials(profile: Pick<UserProfile, "firstName" | "lastName" | "email"> | null): string {
  if (!profile) return "?";
  const fromName = firstLetter(profile.firstName) + firstLetter(profile.lastName);
  if (fromName) return fromName.toUpperCase();
  return firstLetter(profile.email).toUpperCase() || "?";
}

/** `fullName`, else the e-mail; "Unknown User" without a record. */
export function profileDisplayName(profile: Pick<UserProfile, "fullName" | "email"> | null): string {
  if (!profile) return "Unknown User";
  return profile.fullName.trim() || profile.email || "Unknown User";
}

const DAY = 86_400_000;
const HOUR = 3_600_000;
const MINUTE = 60_000;

/** "Just now", "{m}m ago", "{h}h ago", "{d}d ago", or the short date after seven whole days. */
export function relativeLastSeen(lastSeenAt: number, now: number): string {
  const elapsed = Math.max(0, now - lastSeenAt);
  const days = Math.floor(elapsed / DAY);
  if (days > 7) return new Date(lastSeenAt).toLocaleDateString("en-US", { month: "short", day: "numeric" });
  if (days > 0) return `${days}d ago`;
  const hours = Math.floor(elapsed / HOUR);
  if (hours > 0) return `${hours}h ago`;
  const minutes = Math.floor(elapsed / MINUTE);
  if (minutes > 0) return `${minutes}m ago`;
  return "Just now";
}

/** The current time in the zone, e.g. "3:07 PM"; "Unknown" for an invalid zone. */
export function localTimeIn(timezone: string, now: number): string {
  try {
    return new Intl.DateTimeFormat("en-US", { timeZone: timezone, hour: "numeric", minute: "2-digit", hour12: true }).format(now);
  } catch {
    return "Unknown";
  }
}

/** The zone's long name in US English, e.g. "Central European Standard Time"; the zone id when unknown. */
export function zoneLongName(timezone: string, now: number): string {
  try {
    const part = new Intl.DateTimeFormat("en-US", { timeZone: timezone, timeZoneName: "long" })
      .formatToParts(now)
      .find((piece) => piece.type === "timeZoneName");
    return part?.value ?? timezone;
  } catch {
    return timezone;
  }
}

/** The membership date with full month, day and year, e.g. "March 4, 2026"; null when unreadable. */
export function memberSince(createdAt: string): string | null {
  const time = Date.parse(createdAt);
  if (Number.isNaN(time)) return null;
  return new Date(time).toLocaleDateString("en-US", { month: "long", day: "numeric", year: "numeric" });
}

/** The badges under the name, in order. */
export function profileBadges(profile: UserProfile, isSelf: boolean, now: number): string[] {
  const badges: string[] = [];
  if (isSelf) badges.push("You");
  if (profile.lastSeenAt !== null) badges.push(`Active ${relativeLastSeen(profile.lastSeenAt, now)}`);
  if (profile.timezone) badges.push(localTimeIn(profile.timezone, now));
  return badges;
}
