/** Start-up clean-up of a workspace switch that a reload interrupted. */
import { ORG_SWITCHING_KEY } from "./session";

export const SPLASH_ELEMENT_ID = "org-switch-splash";
export const SPLASH_CHECK_DELAY_MS = 100;
export const SPLASH_HIDE_DELAY_MS = 300;

/** Hides the switch splash element, when there is one. */
export function hideSwitchSplash(doc: Document = document): void {
  const splash = doc.getElementById(SPLASH_ELEMENT_ID);
  if (splash) splash.style.display = "none";
}

/**
 * After a short delay, removes a stored switch record and hides its splash a
 * little later, so an interrupted switch shows briefly and then clears.
 */
export function scheduleSplashRemoval(storage: Pick<Storage, "getItem" | "removeItem"> = localStorage, doc: Document = document): void {
  setTimeout(() => {
    if (storage.getItem(ORG_SWITCHING_KEY) === null) return;
    storage.removeItem(ORG_SWITCHING_KEY);
    setTimeout(() => hideSwitchSplash(doc), SPLASH_HIDE_DELAY_MS);
  }, SPLASH_CHECK_DELAY_MS);
}
