/**
 * Search parameters of each route. Every value is optional text; an empty
 * text counts as absent, and unknown parameters are dropped.
 */

export const ROOT_SEARCH_KEYS = ["inviteToken", "flow", "channelId", "view", "boardId", "createOrg"] as const;
export const SIGNUP_SEARCH_KEYS = ["inviteToken", "flow"] as const;
export const LOGIN_SEARCH_KEYS = ["inviteToken", "email"] as const;
export const NO_ORG_SEARCH_KEYS = ["repairSource", "repairWorkspaceName"] as const;

type SearchOf<K extends readonly string[]> = { [P in K[number]]?: string };

export type RootSearch = SearchOf<typeof ROOT_SEARCH_KEYS>;
export type SignupSearch = SearchOf<typeof SIGNUP_SEARCH_KEYS>;
export type LoginSearch = SearchOf<typeof LOGIN_SEARCH_KEYS>;
export type NoOrgSearch = SearchOf<typeof NO_ORG_SEARCH_KEYS>;

/** Keeps the listed keys whose values are non-empty texts (numbers are turned into text). */
export function pickSearch<K extends readonly string[]>(raw: Record<string, unknown>, keys: K): SearchOf<K> {
  const result: Record<string, string> = {};
  for (const key of keys) {
    const value = raw[key];
    const text = typeof value === "string" ? value : typeof value === "number" ? String(value) : "";
    if (text !== "") result[key] = text;
  }
  return result as SearchOf<K>;
}

/** Drops absent and empty entries, so a navigation never writes `?key=`. */
export function compactSearch<T extends Record<string, string | undefined | null>>(search: T): Partial<T> {
  const result: Record<string, string> = {};
  for (const [key, value] of Object.entries(search)) {
    if (typeof value === "string" && value !== "") result[key] = value;
  }
  return result as Partial<T>;
}
