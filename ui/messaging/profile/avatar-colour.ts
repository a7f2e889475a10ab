/** Avatar colours of people: the signed-in user's own, else one of six by a hash of the id. */

export interface AvatarColour {
  background: string;
  text: string;
}

export const OWN_AVATAR: AvatarColour = { background: "#3f3f46", text: "#fff" };
const PALETTE = ["#2b2b2b", "#3d5cc4", "#8a8a8a", "#5c5c5c", "#d9531a", "#2e49a8"] as const;

/** hash = hash × 31 + code unit, as an unsigned 32-bit value, over the UTF-16 code units. */
export function idHash(id: string): number {
  let hash = 0;
  for (let i = 0; i < id.length; i += 1) hash = (Math.imul(hash, 31) + id.charCodeAt(i)) >>> 0;
  return hash;
}

export function avatarColour(key: string, currentUserId?: string | null): AvatarColour {
  if (currentUserId && key === currentUserId) return OWN_AVATAR;
  return { background: PALETTE[idHash(key) % PALETTE.length] as string, text: "#fff" };
}
