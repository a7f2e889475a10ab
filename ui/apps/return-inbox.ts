/**
 * Where a provider's consent return waits for the Apps view. In a browser
 * the consent page sends the whole window back to the Apps address, so the
 * return is the address the page was opened with (taken when this module
 * loads, before the router tidies the address). In the desktop window the
 * return arrives as an "orbisk://apps/return" link from the default browser
 * and is handed over here. The Apps view reads the waiting return each time
 * it opens, and drops the parameters it used once a connection is made.
 */
import { isDesktopHost } from "../platform/host";
import { addressWithout, looksLikeProviderReturn } from "./provider-return";

export interface ProviderReturnAddress {
  query: string;
  fragment: string;
}

/** Where the desktop's consent pages send the user back. */
export const DESKTOP_RETURN_URL = "orbisk://apps/return";

let waiting: ProviderReturnAddress | null = null;
const listeners = new Set<() => void>();

function fromPage(): ProviderReturnAddress | null {
  if (typeof window === "undefined") return null;
  const { search, hash } = window.location;
  return looksLikeProviderReturn(search, hash) ? { query: search, fragment: hash } : null;
}

waiting = fromPage();

/** The return waiting to be finished: one handed over, else what the page's address holds now. */
export function waitingReturn(): ProviderReturnAddress | null {
  return waiting ?? fromPage();
}

/** Hands over a return that arrived as a desktop link. */
export function deliverProviderReturn(address: ProviderReturnAddress): void {
  waiting = address;
  for (const listener of [...listeners]) listener();
}

/** Called when a return is handed over; answers a function that stops listening. */
export function onProviderReturn(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** Takes the used parameters out of the waiting return and out of the page's address, without a new history entry. */
export function dropUsedParameters(removeQuery: readonly string[], clearFragment: boolean): void {
  if (waiting) {
    const holder = new URL("http://return.invalid/");
    holder.search = waiting.query;
    holder.hash = waiting.fragment;
    const tidy = new URL(addressWithout(holder.toString(), removeQuery, clearFragment));
    waiting = looksLikeProviderReturn(tidy.search, tidy.hash) ? { query: tidy.search, fragment: tidy.hash } : null;
  }
  if (typeof window === "undefined") return;
  const next = addressWithout(window.location.href, removeQuery, clearFragment);
  if (next !== window.location.href) window.history.replaceState(window.history.state, "", next);
}

/** The address the consent page should send this window back to. */
export function returnAddress(): string {
  if (isDesktopHost()) return DESKTOP_RETURN_URL;
  return `${window.location.origin}/?view=apps`;
}
