/** The people and broadcasts that "@" offers, filtered by what was typed after it. */

export interface MentionItem {
  id: string;
  label: string;
  email: string;
  type: "broadcast" | "member";
  description?: string;
}

export const BROADCAST_ITEMS: readonly MentionItem[] = [
  { id: "broadcast:channel", label: "channel", description: "Notify everyone in this channel", email: "Notify everyone in this channel", type: "broadcast" },
  { id: "broadcast:here", label: "here", description: "Notify currently active teammates", email: "Notify currently active teammates", type: "broadcast" },
];

/** A workspace member as the member list holds it. */
export interface MemberLike {
  id: string;
  first_name?: unknown;
  last_name?: unknown;
  firstName?: unknown;
  lastName?: unknown;
  email?: unknown;
}

function text(value: unknown): string {
  return typeof value === "string" ? value : "";
}

/** A member as a suggestion: full name, else the e-mail's local part, else the e-mail. */
export function memberItem(member: MemberLike): MentionItem {
  const email = text(member.email);
  const first = text(member.first_name) || text(member.firstName);
  const last = text(member.last_name) || text(member.lastName);
  const fullName = `${first} ${last}`.trim();
  const local = email.includes("@") ? email.slice(0, email.indexOf("@")) : "";
  return { id: String(member.id), label: fullName || local || email, email, type: "member" };
}

/** Broadcasts first, then members, each kept when its label, description or e-mail holds the query. */
export function mentionSuggestions(query: string, members: readonly MemberLike[]): MentionItem[] {
  const q = query.toLowerCase();
  const broadcasts = BROADCAST_ITEMS.filter(
    (item) => item.label.toLowerCase().includes(q) || (item.description ?? "").toLowerCase().includes(q),
  );
  const people = members
    .map(memberItem)
    .filter((item) => item.label.toLowerCase().includes(q) || item.email.toLowerCase().includes(q));
  return [...broadcasts, ...people];
}

/** Initials of a suggestion: first letters of the label's first two words. */
export function labelInitials(label: string): string {
  return label
    .trim()
    .split(/\s+/)
    .filter(Boolean)
    .slice(0, 2)
    .map((word) => [...word][0] ?? "")
    .join("")
    .toUpperCase();
}

export interface SlashCommand {
  id: string;
  title: string;
  description: string;
  icon?: string;
  action: () => void;
}

/** Commands whose title or description holds the query, at most ten. */
export function slashSuggestions(query: string, commands: readonly SlashCommand[]): SlashCommand[] {
  const q = query.toLowerCase();
  return commands.filter((command) => command.title.toLowerCase().includes(q) || command.description.toLowerCase().includes(q)).slice(0, 10);
}
