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

/** The workspace-switch record kept while a switch runs, so a reload mid-switch keeps the splash. */
export interface OrgSwitchingRecord {
  orgName: string | null;
  bgColor: string;
  isDark: boolean;
}

/** The splash's text: the workspace name as plain text, never as markup. */
export function switchSplashText(orgName: string | null): string {
  return orgName ? `Switching to ${orgName}...` : "Switching workspace...";
}

/** Covers the window with the switch splash (creating its element when the page has none). */
export function showSwitchSplash(record: OrgSwitchingRecord, doc: Document = document): void {
  let splash = doc.getElementById(SPLASH_ELEMENT_ID);
  if (!splash) {
    splash = doc.createElement("div");
    splash.id = SPLASH_ELEMENT_ID;
    doc.body.appendChild(splash);
  }
  Object.assign(splash.style, {
    position: "fixed",
    inset: "0",
    zIndex: "2147483647",
    display: "flex",
    alignItems: "center",
    justifyContent: "center",
    background: record.bgColor,
  });
  splash.replaceChildren();
  const text = doc.createElement("div");
  text.textContent = switchSplashText(record.orgName);
  Object.assign(text.style, {
    font: '500 16px system-ui, -apple-system, "Segoe UI", sans-serif',
    color: record.isDark ? "rgba(255,255,255,0.8)" : "rgba(0,0,0,0.7)",
    // The start-up page defines this pulse (0.6 to 1 opacity).
    animation: "pulse-opacity 1.5s ease-in-out infinite",
  });
  splash.appendChild(text);
}
