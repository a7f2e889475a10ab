/**
 * Links into the application from outside ("orbisk://invite/<token>",
 * "orbisk://channel/<workspace>/<channel>", and "orbisk://apps/return?…",
 * where an app provider's consent page in the browser sends the user back to
 * the Apps view). The desktop host checks each link
 * and sends the page its parsed record as the event "deep-link"; this module
 * checks the record again and turns it into a route of the interface. An
 * invitation opens the invitation flow of "/"; a channel opens in its
 * workspace, switching workspaces first when another one is open.
 */
import { isRecord } from "../shared/values";
import { hostBridge, isDesktopHost } from "./host";
import { invoke } from "./invoke";

export const DEEP_LINK_EVENT = "deep-link";

export type DeepLink =
  | { kind: "invite"; token: string }
  | { kind: "channel"; workspaceId: string; channelId: string }
  | { kind: "app-return"; query: string; fragment: string };

const TOKEN = /^[A-Za-z0-9._~-]{1,200}$/;
const ID = /^[A-Za-z0-9_-]{1,64}$/;
/** A query or fragment of a consent return: URL characters only, still percent-encoded. */
const RETURN_PART = /^[A-Za-z0-9\-._~:/?#[\]@!$&'()*+,;=%]{0,2048}$/;

/** The link the host sent, or null when the record is not one of the two shapes. */
export function readDeepLink(record: unknown): DeepLink | null {
  if (!isRecord(record)) return null;
  if (record.kind === "invite") {
    const { token } = record;
    if (typeof token !== "string" || !TOKEN.test(token) || token === "." || token === "..") return null;
    return { kind: "invite", token };
  }
  if (record.kind === "channel") {
    const { workspaceId, channelId } = record;
    if (typeof workspaceId !== "string" || typeof channelId !== "string") return null;
    if (!ID.test(workspaceId) || !ID.test(channelId)) return null;
    return { kind: "channel", workspaceId, channelId };
  }
  if (record.kind === "app-return") {
    const { query, fragment } = record;
    if (typeof query !== "string" || typeof fragment !== "string") return null;
    if (!RETURN_PART.test(query) || !RETURN_PART.test(fragment) || query + fragment === "") return null;
    return { kind: "app-return", query, fragment };
  }
  return null;
}

/** A route of the interface: always the app root "/", with its search parameters. */
export interface DeepLinkDestination {
  to: "/";
  search: { inviteToken?: string; channelId?: string; view?: string };
  replace?: boolean;
}

/** What opening a link does, given the workspace open now (null: none). */
export type DeepLinkStep = { navigate: DeepLinkDestination } | { switchTo: string; channelId: string };

export function deepLinkStep(link: DeepLink, activeWorkspaceId: string | null): DeepLinkStep {
  if (link.kind === "invite") return { navigate: { to: "/", search: { inviteToken: link.token } } };
  if (link.kind === "app-return") return { navigate: { to: "/", search: { view: "apps" } } };
  if (activeWorkspaceId === link.workspaceId) {
    return { navigate: { to: "/", search: { channelId: link.channelId }, replace: true } };
  }
  return { switchTo: link.workspaceId, channelId: link.channelId };
}

/** The open workspace and how to switch it, while the workspace shell is shown. */
export interface WorkspaceSwitcher {
  activeWorkspaceId: string | null;
  /** Opens `channelId` first when `workspaceId` becomes active; answers whether the switch went through. */
  switchTo(workspaceId: string, channelId: string): Promise<boolean>;
}

export interface DeepLinkTarget {
  navigate(destination: DeepLinkDestination): void;
  /** Takes a consent return (query and fragment as they came) for the Apps view to finish. */
  providerReturn?(query: string, fragment: string): void;
}

/**
 * Routes links as they come. A channel link that arrives while no workspace
 * shell is shown (signed out, choosing a workspace) waits for the shell.
 */
export class DeepLinkRouter {
  #switcher: WorkspaceSwitcher | null = null;
  #waiting: DeepLink | null = null;

  constructor(private readonly target: DeepLinkTarget) {}

  open(record: unknown): void {
    const link = readDeepLink(record);
    if (!link) {
      console.warn("[DeepLink] Ignored a link the interface does not know");
      return;
    }
    if (link.kind === "app-return") this.target.providerReturn?.(link.query, link.fragment);
    if (link.kind === "channel" && !this.#switcher) {
      this.#waiting = link;
      this.target.navigate({ to: "/", search: {} });
      return;
    }
    this.#follow(link);
  }

  /** The workspace shell calls this when it shows (a switcher) and when it goes (null). */
  setSwitcher(switcher: WorkspaceSwitcher | null): void {
    this.#switcher = switcher;
    if (switcher && this.#waiting) {
      const waiting = this.#waiting;
      this.#waiting = null;
      this.#follow(waiting);
    }
  }

  #follow(link: DeepLink): void {
    const step = deepLinkStep(link, this.#switcher?.activeWorkspaceId ?? null);
    if ("navigate" in step) {
      this.target.navigate(step.navigate);
      return;
    }
    const switcher = this.#switcher;
    if (!switcher) return;
    void switcher.switchTo(step.switchTo, step.channelId).then((switched) => {
      if (!switched) console.warn("[DeepLink] Could not open the linked workspace");
    });
  }
}

/**
 * Inside the desktop host: passes every "deep-link" event to `router`.
 * Answers a function that stops listening. In a browser it does nothing.
 */
export function listenForDeepLinks(router: DeepLinkRouter): () => void {
  if (!isDesktopHost()) return () => {};
  const bridge = hostBridge();
  const handler = bridge.transformCallback((event) => {
    if (isRecord(event)) router.open(event.payload);
  });
  const listening = invoke<number>("event/listen", { event: DEEP_LINK_EVENT, handler }).catch((error: unknown) => {
    console.warn("[DeepLink] The desktop host does not pass links on", error);
    return null;
  });
  return () => {
    bridge.unregisterCallback(handler);
    void listening.then((eventId) => {
      if (eventId !== null) void invoke("event/unlisten", { event: DEEP_LINK_EVENT, eventId }).catch(() => {});
    });
  };
}
