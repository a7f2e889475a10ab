/** Where "Create an account" leads: the web sign-up page inside the desktop host, else the sign-up route. */
import type { AppDestination } from "../../app/navigation";
import { isDesktopHost } from "../../platform/host";
import { openExternal } from "../../platform/open-external";

/** The web application's address, whose "/signup" page the desktop host opens in the browser. */
export const WEB_APP_URL: string = (import.meta.env.VITE_WEB_APP_URL as string | undefined) || "http://127.0.0.1:8788";

export function signupDestination(inviteToken: string | undefined): AppDestination {
  return {
    to: "/signup",
    search: inviteToken ? { inviteToken, flow: "acceptInvite" } : {},
  };
}

/**
 * Inside the desktop host, opens the web sign-up page in the default browser (a
 * new browser window when the host cannot); elsewhere runs `goToSignup`.
 */
export async function openSignupPage(goToSignup: () => void): Promise<void> {
  if (!isDesktopHost()) {
    goToSignup();
    return;
  }
  await openExternal(`${WEB_APP_URL.replace(/\/+$/, "")}/signup`);
}
