/** Who wrote a message, as the row shows it: name, initials and avatar colours. */

export interface AvatarColors {
  background: string;
  text: string;
}

export const SELF_COLORS: AvatarColors = { background: "#3f3f46", text: "#fff" };
export const APP_MESSAGE_COLORS: AvatarColors = { background: "#040404", text: "#f6641f" };
export const APP_TILE_COLORS: AvatarColors = { background: "#1f2328", text: "#fff" };
const PALETTE = ["#2b2b2b", "#3d5cc4", "#8a8a8a", "#5c5c5c", "#d9531a", "#2e49a8"];

/** The string hash behind a person's colour: h = h × 31 + code unit, kept unsigned 32-bit. */
export function userIdHash(userId: string): number {
  let hash = 0;
  for (let i = 0; i < userId.length; i += 1) hash = (Math.imul(hash, 31) + userId.charCodeAt(i)) >>> 0;
  return hash;
}

/** Colours of a person's avatar; the signed-in user has their own. */
export function avatarColors(userId: string, currentUserId: string | null | undefined): AvatarColors {
  if (currentUserId && userId === currentUserId) return SELF_COLORS;
  return { background: PALETTE[userIdHash(userId) % PALETTE.length] ?? "#2b2b2b", text: "#fff" };
}

/** The fields of a looked-up user that names are made from. */
export interface AuthorRecord {
  fullName?: string | null;
  firstName?: string | null;
  lastName?: string | null;
}

function firstChar(text: string | null | undefined): string {
  return text ? ([...text.trim()][0] ?? "") : "";
}

/** The name shown for a person. */
export function personName(userId: string, currentUserId: string | null | undefined, user: AuthorRecord | null | undefined): string {
  if (!userId) return "Unknown User";
  if (currentUserId && userId === currentUserId) return "You";
  const full = user?.fullName?.trim();
  if (full) return full;
  return userId.slice(0, 8);
}

/** A person's initials: first and last name, else the first name's first two letters, else the id's. */
export function personInitials(userId: string, user: AuthorRecord | null | undefined): string {
  if (!userId) return "UN";
  const first = user?.firstName?.trim() ?? "";
  const last = user?.lastName?.trim() ?? "";
  if (first && last) return (firstChar(first) + firstChar(last)).toUpperCase();
  if (first) return [...first].slice(0, 2).join("").toUpperCase();
  return [...userId].slice(0, 2).join("").toUpperCase();
}

/** The name shown for an app's message. */
export function appName(botName: string | null | undefined): string {
  const name = botName?.trim();
  return name ? name : "App";
}

/** An app's initials from the first letters of its first two words. */
export function appInitials(botName: string | null | undefined): string {
  const words = (botName ?? "").trim().split(/\s+/).filter(Boolean);
  const initials = words.slice(0, 2).map(firstChar).join("").toUpperCase();
  return initials || "AP";
}
