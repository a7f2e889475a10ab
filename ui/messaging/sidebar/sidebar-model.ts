/**
 * The sidebar's rows, derived from the shell's data: navigation entries,
 * channel rows, direct-message rows and the members one can start a
 * conversation with. Pure; the views only render what these return.
 */
import type { Channel } from "../chat-api/wire";
import { avatarColors, type AvatarColors } from "../rendering/authors";
import { presenceDot, shownPresence, type Presence, type PresenceDot } from "../presence/presence-model";
import { badgeCount } from "../unread/unread-model";

export interface SidebarMember {
  id: string;
  email?: unknown;
  first_name?: unknown;
  last_name?: unknown;
  presence?: unknown;
}

const text = (value: unknown): string => (typeof value === "string" ? value : "");
const withoutDmPrefix = (name: string): string => name.replace(/^DM-/, "");
const firstLetterUpper = (value: string): string => ([...value.trim()][0] ?? "").toUpperCase();

/** The conversation's key: the other person's e-mail, else its name without a leading "DM-". */
export function dmKey(channel: Pick<Channel, "name" | "dm_other_user_email">): string {
  return text(channel.dm_other_user_email) || withoutDmPrefix(channel.name);
}

/** The other person's name, else their e-mail, else the name without a leading "DM-". */
export function dmLabel(channel: Pick<Channel, "name" | "dm_other_user_name" | "dm_other_user_email">): string {
  return text(channel.dm_other_user_name) || text(channel.dm_other_user_email) || withoutDmPrefix(channel.name);
}

/** "{first_name} {last_name}", trimmed. */
export function memberFullName(member: SidebarMember): string {
  return `${text(member.first_name)} ${text(member.last_name)}`.trim();
}

const sameEmail = (a: string, b: string) => a !== "" && a.toLowerCase() === b.toLowerCase();

export type NavKey = "home" | "activity" | "tasks" | "files" | "apps" | "invites";

export interface NavEntry {
  key: NavKey;
  label: string;
  active: boolean;
  badge: number;
}

const NAV: readonly [NavKey, string][] = [
  ["home", "Home"],
  ["activity", "Activity"],
  ["tasks", "Tasks"],
  ["files", "Files"],
  ["apps", "Apps"],
];

/** Home, Activity, Tasks, Files, Apps, and Invitations while any are pending. */
export function navEntries(view: string | null, pendingInvitations: number): NavEntry[] {
  const entries: NavEntry[] = NAV.map(([key, label]) => ({
    key,
    label,
    active: view === key || (key === "apps" && view === "app"),
    badge: 0,
  }));
  if (pendingInvitations > 0) entries.push({ key: "invites", label: "Invitations", active: view === "invites", badge: pendingInvitations });
  return entries;
}

export interface ChannelRow {
  id: string;
  name: string;
  isPrivate: boolean;
  selected: boolean;
  badge: number;
}

export function channelRows(channels: readonly Channel[], selectedChannelId: string | null): ChannelRow[] {
  return channels.map((channel) => ({
    id: channel.id,
    name: channel.name,
    isPrivate: channel.is_public !== true,
    selected: channel.id === selectedChannelId,
    badge: badgeCount(channel, selectedChannelId),
  }));
}

export interface PersonRow {
  /** The conversation's channel id, or the member id for a member without a conversation. */
  id: string;
  kind: "conversation" | "member";
  label: string;
  initial: string;
  colour: AvatarColors;
  presence: Presence;
  dot: PresenceDot;
  /** The other person's member id when known (profile sheet). */
  memberId: string | null;
  selected: boolean;
  badge: number;
}

interface PeopleInput {
  directMessages: readonly Channel[];
  members: readonly SidebarMember[];
  presence: Readonly<Record<string, Presence>>;
  currentUserId: string | null;
  selectedChannelId: string | null;
}

/** One row per conversation, then one per member other than oneself who has none. */
export function personRows({ directMessages, members, presence, currentUserId, selectedChannelId }: PeopleInput): PersonRow[] {
  const byEmail = new Map<string, SidebarMember>();
  for (const member of members) {
    const email = text(member.email).toLowerCase();
    if (email && !byEmail.has(email)) byEmail.set(email, member);
  }
  const conversations = directMessages.map((channel): PersonRow => {
    const label = dmLabel(channel);
    const email = text(channel.dm_other_user_email);
    const member = email ? byEmail.get(email.toLowerCase()) : undefined;
    const shown = member ? shownPresence(member.id, presence, member) : "unknown";
    return {
      id: channel.id,
      kind: "conversation",
      label,
      initial: firstLetterUpper(label) || "?",
      colour: avatarColors(member?.id ?? (email || channel.id), currentUserId),
      presence: shown,
      dot: presenceDot(shown),
      memberId: member?.id ?? null,
      selected: channel.id === selectedChannelId,
      badge: badgeCount(channel, selectedChannelId),
    };
  });
  const keys = directMessages.map(dmKey);
  const others = members
    .filter((member) => member.id !== currentUserId)
    .filter((member) => !keys.some((key) => sameEmail(key, text(member.email))))
    .map((member): PersonRow => {
      const name = memberFullName(member) || text(member.email);
      const shown = shownPresence(member.id, presence, member);
      return {
        id: member.id,
        kind: "member",
        label: name,
        initial: firstLetterUpper(memberFullName(member)) || firstLetterUpper(text(member.email)) || "?",
        colour: avatarColors(member.id, currentUserId),
        presence: shown,
        dot: presenceDot(shown),
        memberId: member.id,
        selected: false,
        badge: 0,
      };
    });
  return [...conversations, ...others];
}

/** The first character of the workspace name upper-cased, "A" without a name. */
export function workspaceBadgeLetter(name: string): string {
  return firstLetterUpper(name) || "A";
}

/** Channel ids in the order the sidebar lists them: channels, then conversations. */
export function sidebarOrder(channels: readonly Pick<Channel, "id">[], directMessages: readonly Pick<Channel, "id">[]): string[] {
  return [...channels.map((channel) => channel.id), ...directMessages.map((channel) => channel.id)];
}
