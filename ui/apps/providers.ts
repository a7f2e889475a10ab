/**
 * The six app providers in their fixed order, with their names, endpoint
 * pieces, texts, event catalogues and resource lists. Pure data: every other
 * module of the apps view looks providers up here.
 */

export const PROVIDER_IDS = ["github", "google_drive", "google_calendar", "vercel", "railway", "trello"] as const;

export type ProviderId = (typeof PROVIDER_IDS)[number];

export interface ProviderEvent {
  id: string;
  label: string;
}

export interface ProviderInfo {
  id: ProviderId;
  name: string;
  /** The path piece of the provider's endpoints ("/apps/<piece>/..."). */
  piece: string;
  sectionDescription: string;
  cardDescription: string;
  emptyDescription: string;
  /** The key of the resource list in its endpoint's path and answer. */
  listKey: "repositories" | "resources" | "calendars" | "projects" | "boards";
  listFallbackError: string;
  /** The per-session key that holds the state of a connection in progress. */
  stateKey: string;
  events: readonly ProviderEvent[];
  /** The most resources one route may hold; null when unlimited. */
  resourceLimit: number | null;
  savedNotice: string;
}

const events = (...pairs: [string, string][]): ProviderEvent[] => pairs.map(([id, label]) => ({ id, label }));

const driveEvent = (name: string, label: string): [string, string] => [`google.workspace.drive.${name}`, label];

export const PROVIDERS: Readonly<Record<ProviderId, ProviderInfo>> = {
  github: {
    id: "github",
    name: "GitHub",
    piece: "github",
    sectionDescription: "Route repository activity into channels.",
    cardDescription: "Send repository activity into Orbisk channels.",
    emptyDescription: "Once connected, choose repositories, events, and a channel.",
    listKey: "repositories",
    listFallbackError: "Failed to load GitHub repositories",
    stateKey: "orbisk.github.installState",
    events: events(["push", "Push"], ["pull_request", "Pull requests"], ["issues", "Issues"]),
    resourceLimit: null,
    savedNotice: "GitHub route saved.",
  },
  google_drive: {
    id: "google_drive",
    name: "Google Drive",
    piece: "google-drive",
    sectionDescription: "Route Drive resource activity into channels.",
    cardDescription: "Send Google Drive activity into Orbisk channels.",
    emptyDescription: "Once connected, choose folders or shared drives, events, and a channel.",
    listKey: "resources",
    listFallbackError: "Failed to load Google Drive resources",
    stateKey: "orbisk.googleDrive.installState",
    events: events(
      driveEvent("file.v3.added", "Added"),
      driveEvent("file.v3.moved", "Moved"),
      driveEvent("file.v3.contentChanged", "Updated"),
      driveEvent("file.v3.renamed", "Renamed"),
      driveEvent("file.v3.trashed", "Trashed"),
      driveEvent("file.v3.untrashed", "Restored"),
      driveEvent("file.v3.deleted", "Deleted"),
      driveEvent("comment.v3.created", "Comment added"),
      driveEvent("comment.v3.edited", "Comment edited"),
    ),
    resourceLimit: 5,
    savedNotice: "Google Drive route saved.",
  },
  google_calendar: {
    id: "google_calendar",
    name: "Google Calendar",
    piece: "google-calendar",
    sectionDescription: "Route calendar event changes into channels.",
    cardDescription: "Send Google Calendar activity into Orbisk channels.",
    emptyDescription: "Once connected, choose calendars, events, and a channel.",
    listKey: "calendars",
    listFallbackError: "Failed to load Google calendars",
    stateKey: "orbisk.googleCalendar.installState",
    events: events(["created", "Created"], ["updated", "Updated"], ["cancelled", "Cancelled"]),
    resourceLimit: 5,
    savedNotice: "Google Calendar route saved.",
  },
  vercel: {
    id: "vercel",
    name: "Vercel",
    piece: "vercel",
    sectionDescription: "Route deployment activity into channels.",
    cardDescription: "Send Vercel deployment activity into Orbisk channels.",
    emptyDescription: "Once connected, choose projects, deployment events, and a channel.",
    listKey: "projects",
    listFallbackError: "Failed to load Vercel projects",
    stateKey: "orbisk.vercel.installState",
    events: events(
      ["deployment.created", "Created"],
      ["deployment.ready", "Ready"],
      ["deployment.error", "Failed"],
      ["deployment.canceled", "Canceled"],
      ["deployment.promoted", "Promoted"],
    ),
    resourceLimit: null,
    savedNotice: "Vercel route saved.",
  },
  railway: {
    id: "railway",
    name: "Railway",
    piece: "railway",
    sectionDescription: "Route Railway deployments and alerts into channels.",
    cardDescription: "Send Railway deployment and alert activity into Orbisk channels.",
    emptyDescription: "Once connected, choose projects, events, and a channel.",
    listKey: "projects",
    listFallbackError: "Failed to load Railway projects",
    stateKey: "orbisk.railway.installState",
    events: events(["deployment_status", "Deployment status"], ["volume_alert", "Volume alerts"], ["resource_alert", "CPU/RAM alerts"]),
    resourceLimit: null,
    savedNotice: "Railway route saved. Orbisk created the Railway webhooks automatically.",
  },
  trello: {
    id: "trello",
    name: "Trello",
    piece: "trello",
    sectionDescription: "Route board and list activity into channels.",
    cardDescription: "Send Trello board and list activity into Orbisk channels.",
    emptyDescription: "Once connected, choose boards, lists, events, and a channel.",
    listKey: "boards",
    listFallbackError: "Failed to load Trello boards",
    stateKey: "orbisk.trello.installState",
    events: events(
      ["card_created", "Card created"],
      ["card_moved", "Card moved"],
      ["card_updated", "Card updated"],
      ["comment_added", "Comment added"],
      ["member_changed", "Member changed"],
      ["attachment_added", "Attachment added"],
      ["due_date_changed", "Due date changed"],
      ["card_archived", "Card archived"],
    ),
    resourceLimit: null,
    savedNotice: "Trello route saved.",
  },
};

export const VERCEL_TARGETS = [
  { id: "all", label: "All targets" },
  { id: "production", label: "Production" },
  { id: "preview", label: "Preview" },
] as const;

export type VercelTarget = (typeof VERCEL_TARGETS)[number]["id"];

export function isProviderId(value: unknown): value is ProviderId {
  return typeof value === "string" && (PROVIDER_IDS as readonly string[]).includes(value);
}

/** The texts built from a provider's display name. */
export function providerCopy(provider: ProviderId) {
  const { name } = PROVIDERS[provider];
  return {
    singular: `${name} connection`,
    selectorLabel: `${name} connection`,
    fallbackName: `${name} connection`,
    plural: `${name} connections`,
    groupTitle: `${name} connections`,
    connectedNotice: `${name} connection is ready. Create a route next.`,
    emptyTitle: `Create ${name} connection`,
    emptyDescription: PROVIDERS[provider].emptyDescription,
    connectLabel: (connectionCount: number) => (connectionCount === 0 ? `Connect ${name}` : `Add ${name} connection`),
  };
}

export type ProviderCopy = ReturnType<typeof providerCopy>;

/** "<n> route" or "<n> routes". */
export function routeCountText(count: number): string {
  return `${count} ${count === 1 ? "route" : "routes"}`;
}
