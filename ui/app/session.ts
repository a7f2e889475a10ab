/**
 * The session: a bearer token and two ids in the persistent key–value store,
 * read without verifying the token's signature. Pure apart from the storage
 * passed in (the page's localStorage and sessionStorage by default).
 */

export const TOKEN_KEY = "token";
export const USER_ID_KEY = "userId";
export const ORG_ID_KEY = "orgId";
export const ORG_SWITCHING_KEY = "orgSwitching";
/** Per-session keys of the checkout flow, removed with the session. */
export const CHECKOUT_SESSION_KEYS = ["checkoutSessionId", "checkoutPlanId"] as const;

type KeyValueStore = Pick<Storage, "getItem" | "setItem" | "removeItem">;

export interface SessionStores {
  persistent: KeyValueStore;
  perSession: KeyValueStore;
}

export function pageStores(): SessionStores {
  return { persistent: localStorage, perSession: sessionStorage };
}

/** The claims of a session token that the client reads. */
export interface TokenClaims {
  sub?: unknown;
  userId?: unknown;
  exp?: unknown;
  orgId?: unknown;
  [claim: string]: unknown;
}

/** Decodes a base64url text (with or without padding) into UTF-8 text; null when it is not base64url. */
export function decodeBase64Url(text: string): string | null {
  const base64 = text.replace(/-/g, "+").replace(/_/g, "/");
  const padded = base64 + "=".repeat((4 - (base64.length % 4)) % 4);
  try {
    const binary = atob(padded);
    const bytes = Uint8Array.from(binary, (c) => c.charCodeAt(0));
    return new TextDecoder("utf-8", { fatal: true }).decode(bytes);
  } catch {
    return null;
  }
}

/** The payload of a JSON Web Token (its second dot-separated part), or null when it does not decode. */
export function decodeTokenClaims(token: string | null | undefined): TokenClaims | null {
  if (typeof token !== "string") return null;
  const payload = token.split(".")[1];
  if (!payload) return null;
  const json = decodeBase64Url(payload);
  if (json === null) return null;
  try {
    const claims: unknown = JSON.parse(json);
    return claims !== null && typeof claims === "object" && !Array.isArray(claims) ? (claims as TokenClaims) : null;
  } catch {
    return null;
  }
}

function nonBlank(value: unknown): string | null {
  return typeof value === "string" && value.trim() !== "" ? value : null;
}

/** The user id claim: `sub`, or else `userId`, when it is a non-blank text. */
export function claimedUserId(claims: TokenClaims | null): string | null {
  if (!claims) return null;
  return nonBlank(claims.sub) ?? nonBlank(claims.userId);
}

/** The workspace claim, when it is a non-blank text. */
export function claimedOrgId(claims: TokenClaims | null): string | null {
  return claims ? nonBlank(claims.orgId) : null;
}

/** The session-token check: the payload decodes, names a user and, when `exp` is a number, lies in the future. */
export function checkSessionToken(token: string | null | undefined, nowMs: number = Date.now()): boolean {
  const claims = decodeTokenClaims(token);
  if (!claims || claimedUserId(claims) === null) return false;
  if (typeof claims.exp === "number" && !(claims.exp > Math.floor(nowMs / 1000))) return false;
  return true;
}

/** The workspace of a token (its `orgId` claim), or null. */
export function tokenOrgId(token: string | null | undefined): string | null {
  return claimedOrgId(decodeTokenClaims(token));
}

/** The clear-session operation: removes every session key from both stores. */
export function clearSession(stores: SessionStores = pageStores()): void {
  for (const key of [TOKEN_KEY, USER_ID_KEY, ORG_ID_KEY, ORG_SWITCHING_KEY]) stores.persistent.removeItem(key);
  for (const key of CHECKOUT_SESSION_KEYS) stores.perSession.removeItem(key);
}

export function storedToken(stores: SessionStores = pageStores()): string | null {
  return stores.persistent.getItem(TOKEN_KEY);
}

export function storedUserId(stores: SessionStores = pageStores()): string | null {
  return stores.persistent.getItem(USER_ID_KEY);
}

/** Keeps "orgId" equal to the active workspace: stored when there is one, removed when there is none. */
export function rememberActiveWorkspace(orgId: string | null, stores: SessionStores = pageStores()): void {
  if (!orgId) stores.persistent.removeItem(ORG_ID_KEY);
  else if (stores.persistent.getItem(ORG_ID_KEY) !== orgId) stores.persistent.setItem(ORG_ID_KEY, orgId);
}

/** Stores the token of a session transition and its workspace (removed when there is none); the user stays. */
export function storeSessionToken(token: string, orgId: string | null, stores: SessionStores = pageStores()): void {
  stores.persistent.setItem(TOKEN_KEY, token);
  rememberActiveWorkspace(orgId, stores);
}

/**
 * Whether a valid session exists. A stored token that fails the check is removed
 * together with the rest of the session.
 */
export function hasSession(stores: SessionStores = pageStores(), nowMs: number = Date.now()): boolean {
  const token = storedToken(stores);
  if (token === null) return false;
  if (checkSessionToken(token, nowMs)) return true;
  clearSession(stores);
  return false;
}

/** A valid session whose token names no workspace yet. */
export function needsWorkspaceSelection(stores: SessionStores = pageStores(), nowMs: number = Date.now()): boolean {
  return hasSession(stores, nowMs) && tokenOrgId(storedToken(stores)) === null;
}

/** Answer of sign-in, sign-up and a workspace switch. */
export interface SessionGrant {
  token: string;
  userId: string;
  orgId?: string | null;
}

/** Stores a new grant: the token, the user id and the workspace (removed when there is none). */
export function storeGrant(grant: SessionGrant, stores: SessionStores = pageStores()): void {
  stores.persistent.setItem(TOKEN_KEY, grant.token);
  stores.persistent.setItem(USER_ID_KEY, grant.userId);
  if (grant.orgId) stores.persistent.setItem(ORG_ID_KEY, grant.orgId);
  else stores.persistent.removeItem(ORG_ID_KEY);
}
