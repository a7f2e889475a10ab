/**
 * The web address of a call, which the desktop window hands to the browser,
 * and reading it back when the web app opens on it.
 */

export interface CallAddress {
  workspaceId: string;
  channelId: string;
  callId: string;
}

/** "<web app>/?workspaceId=…&channelId=…&callId=…". */
export function callWebAddress(webAppUrl: string, target: CallAddress): string {
  const url = new URL("/", webAppUrl.replace(/\/+$/, "") + "/");
  url.searchParams.set("workspaceId", target.workspaceId);
  url.searchParams.set("channelId", target.channelId);
  url.searchParams.set("callId", target.callId);
  return url.toString();
}

/** The call an address asks to join, or null when it names none (every part required). */
export function readCallAddress(search: string): CallAddress | null {
  const params = new URLSearchParams(search);
  const workspaceId = params.get("workspaceId") ?? "";
  const channelId = params.get("channelId") ?? "";
  const callId = params.get("callId") ?? "";
  if (!workspaceId || !channelId || !callId) return null;
  return { workspaceId, channelId, callId };
}
