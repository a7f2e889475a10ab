/**
 * What a provider's consent page sent back in the address, read against the
 * connection states this window stored when it sent the user there. Each
 * provider is checked on its own; a return whose state does not match the
 * stored one finishes nothing and shows nothing. Pure.
 */
import { PROVIDER_IDS, PROVIDERS, type ProviderId } from "./providers";

export type ReturnStep =
  | {
      kind: "complete";
      provider: ProviderId;
      /** The body of the provider's complete-install request. */
      body: Record<string, string>;
      /** Query keys to take out of the address once the connection is made. */
      removeQuery: string[];
      clearFragment: boolean;
    }
  | {
      kind: "refused";
      provider: ProviderId;
      /** The text for the error line. */
      message: string;
      removeQuery: string[];
      clearFragment: boolean;
    };

/** The stored state of a provider, or null when none is stored. */
export type StoredState = (provider: ProviderId) => string | null;

const OAUTH_PROVIDERS: readonly ProviderId[] = ["google_drive", "google_calendar", "vercel", "railway"];

const USED_KEYS: Record<ProviderId, string[]> = {
  github: ["installation_id", "setup_action", "state"],
  google_drive: ["code", "scope", "state", "authuser", "prompt"],
  google_calendar: ["code", "scope", "state", "authuser", "prompt"],
  vercel: ["code", "scope", "state"],
  railway: ["code", "scope", "state"],
  trello: ["trelloState"],
};

const ERROR_KEYS = ["error", "error_description", "state"];

function param(params: URLSearchParams, key: string): string | null {
  const value = params.get(key);
  return value === null || value === "" ? null : value;
}

function githubStep(query: URLSearchParams, stored: StoredState): ReturnStep | null {
  const installationId = param(query, "installation_id");
  if (!installationId) return refusal("github", query, stored);
  const setupAction = query.get("setup_action");
  if (setupAction !== null && setupAction !== "install" && setupAction !== "update") return null;
  const addressState = param(query, "state");
  const storedState = stored("github");
  // A state in the address that is not this window's belongs to another consent.
  if (addressState && storedState && addressState !== storedState) return null;
  const state = addressState ?? storedState;
  if (!state) return null;
  return { kind: "complete", provider: "github", body: { state, installationId }, removeQuery: USED_KEYS.github, clearFragment: false };
}

/** The text shown when a provider reports that the user declined or the consent failed. */
export function consentErrorText(provider: ProviderId, error: string, description: string | null): string {
  return description ?? `${PROVIDERS[provider].name} did not connect: ${error}`;
}

/** A declined consent: an `error` together with the state this window stored for the provider. */
function refusal(provider: ProviderId, query: URLSearchParams, stored: StoredState): ReturnStep | null {
  const storedState = stored(provider);
  const error = param(query, "error");
  if (!error || !storedState || param(query, "state") !== storedState) return null;
  return {
    kind: "refused",
    provider,
    message: consentErrorText(provider, error, param(query, "error_description")),
    removeQuery: [...new Set([...USED_KEYS[provider], ...ERROR_KEYS])],
    clearFragment: false,
  };
}

function oauthStep(provider: ProviderId, query: URLSearchParams, stored: StoredState): ReturnStep | null {
  const storedState = stored(provider);
  const state = param(query, "state");
  const code = param(query, "code");
  if (!code) return refusal(provider, query, stored);
  if (!storedState || state !== storedState) return null;
  return { kind: "complete", provider, body: { state, code }, removeQuery: USED_KEYS[provider], clearFragment: false };
}

function trelloStep(query: URLSearchParams, fragment: URLSearchParams, stored: StoredState): ReturnStep | null {
  const error = param(fragment, "error");
  if (error) return { kind: "refused", provider: "trello", message: error, removeQuery: USED_KEYS.trello, clearFragment: true };
  const token = param(fragment, "token");
  const state = param(query, "trelloState");
  const storedState = stored("trello");
  if (!token || !state || !storedState || state !== storedState) return null;
  return { kind: "complete", provider: "trello", body: { state, token }, removeQuery: USED_KEYS.trello, clearFragment: true };
}

/** The steps the address asks for, in provider order. `query` and `fragment` may keep their "?" and "#". */
export function readProviderReturns(query: string, fragment: string, stored: StoredState): ReturnStep[] {
  const queryParams = new URLSearchParams(query.replace(/^\?/, ""));
  const fragmentParams = new URLSearchParams(fragment.replace(/^#/, ""));
  const steps: ReturnStep[] = [];
  for (const provider of PROVIDER_IDS) {
    let step: ReturnStep | null = null;
    if (provider === "github") step = githubStep(queryParams, stored);
    else if (provider === "trello") step = trelloStep(queryParams, fragmentParams, stored);
    else if (OAUTH_PROVIDERS.includes(provider)) step = oauthStep(provider, queryParams, stored);
    if (step) steps.push(step);
  }
  return steps;
}

/** True when the address carries anything a provider's return could use. */
export function looksLikeProviderReturn(query: string, fragment: string): boolean {
  const q = new URLSearchParams(query.replace(/^\?/, ""));
  const f = new URLSearchParams(fragment.replace(/^#/, ""));
  return q.has("installation_id") || q.has("code") || q.has("trelloState") || (q.has("error") && q.has("state")) || f.has("token") || f.has("error");
}

/** `href` without the listed query keys (and without its fragment when asked). */
export function addressWithout(href: string, removeQuery: readonly string[], clearFragment: boolean): string {
  const url = new URL(href);
  for (const key of removeQuery) url.searchParams.delete(key);
  if (clearFragment) url.hash = "";
  return url.toString();
}
