import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { checkBillingAccess } from "../accounts/access/billing-access";
import { requestInvitationCheck } from "../accounts/signin/invitation";
import { printEndpointSettings } from "../service/endpoints";
import { afterFirstPaint } from "./after-paint";
import { preloadTextFont } from "./font-preload";
import { App } from "./App";
import { startDeepLinks } from "./deep-links";
import { createAppRouter } from "./router";
import { laterScreens, WorkspaceRoot } from "./route-screens";
import { hasSession, pageStores, storedToken } from "./session";
import { lazyShellViews, lazySlotOfView } from "./shell-view-loaders";
import { scheduleSplashRemoval } from "./splash";
import { signedOutStartAddress } from "./start-address";
import "../styles.css";

preloadTextFont();
// A stored session opens the workspace: its code, and that of the view the
// address names, start loading before anything else.
if (storedToken() !== null) {
  WorkspaceRoot.prefetch();
  const slot = lazySlotOfView(new URLSearchParams(window.location.search).get("view"));
  if (slot) lazyShellViews[slot].prefetch();
}
const signInAddress = signedOutStartAddress(window.location, hasSession());
if (signInAddress) window.history.replaceState(window.history.state, "", signInAddress);
printEndpointSettings();
scheduleSplashRemoval();

const router = createAppRouter({
  stores: pageStores(),
  now: Date.now,
  billingAccessCheck: (options) => checkBillingAccess(options),
  validateInvitation: requestInvitationCheck,
});

startDeepLinks(router);

const container = document.getElementById("root");
if (!container) throw new Error("The page has no #root element to render the interface into.");
const root = createRoot(container);
const renderApp = () =>
  root.render(
    <StrictMode>
      <App router={router} />
    </StrictMode>,
  );
// The sign-in page's guard decides without the network, so a signed-out
// start there resolves its route before the first render, and that render is
// the sign-in page itself rather than an empty one followed by the router's
// own transition. Elsewhere guards may wait for the service (a session, an
// invitation): the router renders at once and shows its loading screen.
if (!hasSession() && window.location.pathname === "/login") router.load().then(renderApp, renderApp);
else renderApp();

// The rest of the interface loads once the first screen is up.
afterFirstPaint(() => {
  for (const screen of laterScreens) screen.prefetch();
});
