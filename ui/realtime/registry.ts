/**
 * The connection's callback registry: named listener sets that the dispatcher
 * emits to, plus the separate set of reconnect listeners. Listeners run in
 * subscription order; subscribing answers the matching unsubscribe action. A
 * listener that throws is reported and the later listeners still run.
 */
import type { JsonRecord } from "../shared/values";
import type { WireMessage } from "../shared/wire";

/** The arguments each named event carries. */
export interface RealtimeEventMap {
  /** (channel id, unread count, sequence number); absent values stay absent. */
  unread: [channelId: string, unreadCount: number | undefined, sequence: number | undefined];
  channelDeleted: [channelId: string];
  channelMembershipAdded: [channelId: string, orgId: string | null];
  /** The user left or was taken out of a channel. */
  channelMembershipRemoved: [channelId: string, orgId: string | null];
  /** A channel's name, description or visibility changed (the changed record's shared fields). */
  channelUpdated: [channelId: string, channel: JsonRecord];
  /** Someone joined or left a channel the user is in. */
  channelMembersChanged: [channelId: string];
  workspaceAccessRevoked: [orgId: string | null, replacementToken: string | null, replacementOrgId: string | null];
  /** The service ended this session's socket (4001: signed out elsewhere, password changed, token expired). */
  sessionEnded: [code: number, reason: string];
  message: [channelId: string, message: WireMessage];
  messageEdit: [messageId: string, frame: JsonRecord];
  messageDelete: [messageId: string, frame: JsonRecord];
  threadAdded: [frame: JsonRecord];
  threadEdited: [frame: JsonRecord];
  threadDeleted: [frame: JsonRecord];
  reactionToggled: [frame: JsonRecord];
  messagePinned: [frame: JsonRecord];
  messageUnpinned: [frame: JsonRecord];
  bookmarkAdded: [frame: JsonRecord];
  bookmarkRemoved: [frame: JsonRecord];
  presenceBatch: [users: unknown[]];
  attachmentTranscodeUpdated: [frame: JsonRecord];
  callStarted: [channelId: string, call: unknown];
  callUpdated: [channelId: string, call: unknown];
  callJoined: [channelId: string, call: unknown];
  callLeft: [channelId: string, call: unknown];
  callDeclined: [channelId: string, call: unknown];
  callMissed: [channelId: string, call: unknown];
  callEnded: [channelId: string, call: unknown];
  callRingingStopped: [channelId: string, callId: string, reason: string | null];
}

export type RealtimeEventName = keyof RealtimeEventMap;
export type RealtimeListener<K extends RealtimeEventName> = (...args: RealtimeEventMap[K]) => void;
export type Unsubscribe = () => void;

export class CallbackRegistry {
  constructor(
    private readonly onListenerError: (name: RealtimeEventName, error: unknown) => void = (name, error) =>
      console.error(`[WS] A "${name}" listener failed:`, error),
  ) {}

  // Each set holds listeners of one name only; the map cannot express that, so
  // entries are stored with unknown arguments and narrowed again in `emit`.
  private readonly sets = new Map<RealtimeEventName, Set<(...args: unknown[]) => void>>();

  subscribe<K extends RealtimeEventName>(name: K, listener: RealtimeListener<K>): Unsubscribe {
    let set = this.sets.get(name);
    if (!set) {
      set = new Set();
      this.sets.set(name, set);
    }
    // A listener subscribed twice gets its own wrapper so both subscriptions count.
    const entry = (...args: unknown[]) => listener(...(args as RealtimeEventMap[K]));
    set.add(entry);
    return () => {
      set.delete(entry);
    };
  }

  emit<K extends RealtimeEventName>(name: K, ...args: RealtimeEventMap[K]): void {
    const set = this.sets.get(name);
    if (!set) return;
    for (const listener of [...set]) {
      try {
        listener(...args);
      } catch (error) {
        this.onListenerError(name, error);
      }
    }
  }

  listenerCount(name: RealtimeEventName): number {
    return this.sets.get(name)?.size ?? 0;
  }
}

/** A plain listener set for events outside the named registry (reconnects, membership changes). */
export class ListenerSet<Args extends unknown[]> {
  private readonly listeners = new Set<(...args: Args) => void>();

  add(listener: (...args: Args) => void): Unsubscribe {
    const entry = (...args: Args) => listener(...args);
    this.listeners.add(entry);
    return () => {
      this.listeners.delete(entry);
    };
  }

  /** Runs every listener; a failing one is reported and the rest still run. */
  run(onError: (error: unknown) => void, ...args: Args): void {
    for (const listener of [...this.listeners]) {
      try {
        listener(...args);
      } catch (error) {
        onError(error);
      }
    }
  }

  get size(): number {
    return this.listeners.size;
  }
}
