/** Workspace initials, role labels and the tile palette. */

export interface WorkspaceRecord {
  id: string;
  name: string;
  role: string;
}

export interface TileColour {
  background: string;
  text: string;
}

export const WORKSPACE_TILE_PALETTE: readonly TileColour[] = ["#040404", "#5c5c5c", "#3d5cc4", "#1e9e63", "#f6641f"].map(
  (background) => ({ background, text: "#fff" }),
);

/** Two words: the first letters of the first two; otherwise the first two characters. Upper-cased. */
export function workspaceInitials(name: string): string {
  const words = name.trim().split(/\s+/).filter(Boolean);
  const initials = words.length >= 2 ? `${[...(words[0] ?? "")][0] ?? ""}${[...(words[1] ?? "")][0] ?? ""}` : [...name.trim()].slice(0, 2).join("");
  return initials.toUpperCase();
}

/** The tile colour at a list position, or by a hash of the id (else the name) for a workspace not in the list. */
export function workspaceTileColour(position: number | null, id: string, name = ""): TileColour {
  const size = WORKSPACE_TILE_PALETTE.length;
  if (position !== null && position >= 0) return WORKSPACE_TILE_PALETTE[position % size] as TileColour;
  const source = id || name || "organization";
  let hash = 0;
  for (let i = 0; i < source.length; i += 1) hash = (Math.imul(hash, 31) + source.charCodeAt(i)) >>> 0;
  return WORKSPACE_TILE_PALETTE[hash % size] as TileColour;
}

export function roleLabel(role: string): string {
  return role === "owner" ? "Owner" : role === "admin" ? "Admin" : "Member";
}

/** Reads the items of "/user/orgs" into workspace records; numeric ids become texts. */
export function parseWorkspaceList(value: unknown): WorkspaceRecord[] {
  if (!Array.isArray(value)) return [];
  const records: WorkspaceRecord[] = [];
  for (const item of value) {
    if (item === null || typeof item !== "object") continue;
    const raw = item as Record<string, unknown>;
    const id = typeof raw.id === "string" ? raw.id : typeof raw.id === "number" ? String(raw.id) : "";
    if (!id) continue;
    records.push({ id, name: typeof raw.name === "string" ? raw.name : "", role: typeof raw.role === "string" ? raw.role : "member" });
  }
  return records;
}
