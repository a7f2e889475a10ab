/**
 * The member group of a channel header: every workspace member in list order,
 * up to five avatars and a chip counting the others.
 */

export interface HeaderMemberRecord {
  id: string;
  first_name?: unknown;
  last_name?: unknown;
  email?: unknown;
}

export interface HeaderMember {
  id: string;
  name: string;
  initials: string;
}

export interface HeaderMemberGroup {
  shown: HeaderMember[];
  /** How many members have no avatar of their own; 0 when all are shown. */
  extra: number;
  title: string;
  /** The title of the "+k" chip, null when there is none. */
  extraTitle: string | null;
}

export const HEADER_AVATAR_LIMIT = 5;

const text = (value: unknown) => (typeof value === "string" ? value.trim() : "");

/** First and last name, else the e-mail's part before "@", else the e-mail. */
export function memberDisplayName(member: HeaderMemberRecord): string {
  const full = [text(member.first_name), text(member.last_name)].filter(Boolean).join(" ");
  if (full) return full;
  const email = text(member.email);
  const local = email.split("@")[0] ?? "";
  return local || email;
}

/** The first letters of the first two words, or the first two letters of a one-word name; upper case. */
export function memberInitials(name: string): string {
  const words = name.trim().split(/\s+/).filter(Boolean);
  if (words.length === 0) return "";
  if (words.length === 1) return [...(words[0] as string)].slice(0, 2).join("").toUpperCase();
  return words
    .slice(0, 2)
    .map((word) => [...word][0] ?? "")
    .join("")
    .toUpperCase();
}

const noun = (count: number) => (count === 1 ? "member" : "members");

export function headerMemberGroup(members: readonly HeaderMemberRecord[], limit = HEADER_AVATAR_LIMIT): HeaderMemberGroup {
  const shown = members.slice(0, limit).map((member) => {
    const name = memberDisplayName(member);
    return { id: member.id, name, initials: memberInitials(name) };
  });
  const extra = Math.max(0, members.length - limit);
  return {
    shown,
    extra,
    title: `${members.length} ${noun(members.length)}`,
    extraTitle: extra > 0 ? `${extra} more ${noun(extra)}` : null,
  };
}
