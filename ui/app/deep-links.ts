/**
 * Wires links from the desktop (ui/platform/deep-link.ts) to the router and
 * to the workspace shell: the entry starts listening once, and the app root
 * lends its workspace switch while it is shown.
 */
import { useEffect, useRef } from "react";
import { rememberChannel } from "../accounts/workspaces/last-channel";
import { deliverProviderReturn } from "../apps/return-inbox";
import { DeepLinkRouter, listenForDeepLinks } from "../platform/deep-link";
import type { AppRouter } from "./router";
import { compactSearch } from "./search";

let deepLinks: DeepLinkRouter | null = null;

/** Called once by the entry: from now on links from the desktop route the window. */
export function startDeepLinks(router: AppRouter): void {
  deepLinks = new DeepLinkRouter({
    navigate: (destination) =>
      void router.navigate({
        to: destination.to,
        search: compactSearch(destination.search),
        replace: destination.replace ?? false,
      } as never),
    providerReturn: (query, fragment) => deliverProviderReturn({ query, fragment }),
  });
  listenForDeepLinks(deepLinks);
}

/** The app root's part: links to a channel of another workspace switch to it and open that channel. */
export function useDeepLinkSwitcher(activeWorkspaceId: string | null, switchWorkspace: (orgId: string) => Promise<boolean>): void {
  const latestSwitch = useRef(switchWorkspace);
  useEffect(() => {
    latestSwitch.current = switchWorkspace;
  });
  useEffect(() => {
    deepLinks?.setSwitcher({
      activeWorkspaceId,
      switchTo: (workspaceId, channelId) => {
        // The switch reopens the channel last seen in the target; make it the linked one.
        rememberChannel(workspaceId, channelId);
        return latestSwitch.current(workspaceId);
      },
    });
    return () => deepLinks?.setSwitcher(null);
  }, [activeWorkspaceId]);
}
