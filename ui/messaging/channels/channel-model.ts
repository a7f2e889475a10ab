/**
 * What the channel dialogs and the details panel show and allow, as pure
 * functions: kinds and their labels, member names and initials, who may
 * manage a channel, the add-member candidates and the create form's rules.
 */
import type { Channel } from "../chat-api/wire";
import { presenceValue, type Presence } from "../presence/presence-model";
import { idText, isRecord } from "../../shared/values";

export interface ChannelMember {
  id: string;
  first_name: string;
  last_name: string;
  email: string;
  presence: Presence;
}

export interface ChannelKind {
  typeLabel: "Direct Message" | "Public" | "Private";
  headingLabel: "Conversation" | "Channel";
  heading: string;
}

export function channelKind(channel: Pick<Channel, "name" | "is_dm" | "is_public">): ChannelKind {
  if (channel.is_dm) return { typeLabel: "Direct Message", headingLabel: "Conversation", heading: channel.name };
  return { typeLabel: channel.is_public ? "Public" : "Private", headingLabel: "Channel", heading: `#${channel.name}` };
}

/** The direct message's avatar letter, or a hash mark for channels. */
export function channelAvatar(channel: Pick<Channel, "name" | "is_dm">): string {
  if (!channel.is_dm) return "#";
  const first = [...channel.name][0];
  return first ? first.toUpperCase() : "#";
}

export function memberCountLabel(n: number): string {
  return `${n} ${n === 1 ? "member" : "members"}`;
}

type Named = Pick<ChannelMember, "first_name" | "last_name" | "email">;

export function memberName(member: Named): string {
  const name = `${member.first_name} ${member.last_name}`.trim();
  return name || member.email;
}

export function memberInitials(member: Named): string {
  const letters = `${[...member.first_name][0] ?? ""}${[...member.last_name][0] ?? ""}`.toUpperCase();
  return letters || ([...member.email][0] ?? "").toUpperCase();
}

const text = (value: unknown): string => (typeof value === "string" ? value : "");

/** Member records of a member list answer; records without an id are skipped. */
export function readMembers(answer: unknown): ChannelMember[] {
  const list = isRecord(answer) && Array.isArray(answer.members) ? answer.members : [];
  const out: ChannelMember[] = [];
  for (const item of list) {
    if (!isRecord(item)) continue;
    const id = idText(item.id);
    if (!id) continue;
    out.push({ id, first_name: text(item.first_name), last_name: text(item.last_name), email: text(item.email), presence: "unknown" });
  }
  return out;
}

/** Presence answers applied to the listed members; anything but online, away and offline reads "unknown". */
export function applyPresence(members: readonly ChannelMember[], users: readonly unknown[]): ChannelMember[] {
  const byId = new Map<string, Presence>();
  for (const entry of users) {
    if (!isRecord(entry)) continue;
    const id = idText(entry.userId);
    if (id) byId.set(id, presenceValue(entry.presence));
  }
  if (byId.size === 0) return members as ChannelMember[];
  return members.map((member) => (byId.has(member.id) ? { ...member, presence: byId.get(member.id) as Presence } : member));
}

/** Workspace members not yet in the channel whose first name, last name or e-mail holds the typed text. */
export function addCandidates(workspace: readonly ChannelMember[], channelMembers: readonly { id: string }[], query: string): ChannelMember[] {
  const inChannel = new Set(channelMembers.map((member) => member.id));
  const q = query.trim().toLowerCase();
  return workspace.filter(
    (member) =>
      !inChannel.has(member.id) &&
      (q === "" || [member.first_name, member.last_name, member.email].some((field) => field.toLowerCase().includes(q))),
  );
}

/** The empty text of the candidate list. */
export function emptyCandidatesText(workspaceCount: number): string {
  return workspaceCount === 0 ? "No org members found" : "All org members are already in this channel";
}

/** Whether the user may rename, delete and remove others: the creator, an admin or the owner. */
export function mayManage(channel: Pick<Channel, "is_dm"> & { created_by?: unknown }, userId: string | null, role: string): boolean {
  if (channel.is_dm || !userId) return false;
  if (role === "owner" || role === "admin") return true;
  return idText(channel.created_by) === userId;
}

/** The workspace's own channel, which nobody leaves or deletes. */
export function isGeneral(channel: Pick<Channel, "name"> & { is_general?: unknown }): boolean {
  if (typeof channel.is_general === "boolean") return channel.is_general;
  return channel.name.toLowerCase() === "general";
}

export const CHANNEL_NAME_LIMIT = 50;
export const DESCRIPTION_LIMIT = 200;

export interface NewChannelInput {
  name: string;
  description: string;
  isPublic: boolean;
}

/** The create request's body, or null when the name is blank (submitting then does nothing). */
export function createChannelBody(input: NewChannelInput, orgId: string): { name: string; description: string | null; isPublic: boolean; orgId: string } | null {
  const name = input.name.trim();
  if (!name) return null;
  const description = input.description.trim();
  return { name, description: description || null, isPublic: input.isPublic, orgId };
}

/**
 * A rename to send, or null when nothing changes: a name that is blank after
 * trimming, or exactly the current name.
 */
export function renameTo(draft: string, current: string): string | null {
  if (draft === current) return null;
  const name = draft.trim();
  return name ? name : null;
}

/** A description edit to send: `undefined` when unchanged, else the trimmed text or null for none. */
export function describeAs(draft: string, current: string | null | undefined): string | null | undefined {
  if (draft === (current ?? "")) return undefined;
  const description = draft.trim();
  return description ? description : null;
}

/** The fields a channel change pushed to every member may alter in one's own list. */
export function sharedChannelChanges(value: unknown): Partial<Channel> | null {
  if (!isRecord(value)) return null;
  const changes: Partial<Channel> = {};
  if (typeof value.name === "string") changes.name = value.name;
  if (typeof value.description === "string" || value.description === null) changes.description = value.description;
  if (typeof value.is_public === "boolean") changes.is_public = value.is_public;
  return changes;
}
