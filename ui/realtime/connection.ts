/**
 * The real-time connection: one socket to the chat service per process. It
 * authenticates with the session token, re-joins channels, holds read receipts
 * and mutations while not authenticated, sends presence heartbeats and
 * reconnects with back-off. Events of a replaced socket are ignored by
 * comparing the generation each socket was opened under.
 */
import {
  AUTH_TIMEOUT_MS,
  FORCED_RECONNECT_DEBOUNCE_MS,
  HEARTBEAT_BASE_MS,
  HEARTBEAT_JITTER_MS,
  RECONNECT_JITTER_MS,
  jitter,
  reconnectBaseDelay,
} from "./backoff";
import type { Dispatcher, MembershipChange } from "./dispatcher";
import { parseFrame } from "./frames";
import { normaliseReceipt, receiptReplaces, type ReadReceipt, type ReadReceiptInput } from "./receipts";
import {
  CallbackRegistry,
  ListenerSet,
  type RealtimeEventName,
  type RealtimeListener,
  type Unsubscribe,
} from "./registry";

export type ConnectionState = "idle" | "connecting" | "reconnecting" | "authenticated" | "offline" | "closed";
export type PresenceState = "online" | "away";

export const SOCKET_CONNECTING = 0;
export const SOCKET_OPEN = 1;

/** What the connection needs of a socket; the browser's WebSocket satisfies it. */
export interface RealtimeSocket {
  readonly readyState: number;
  send(data: string): void;
  close(code?: number, reason?: string): void;
  onopen: ((event: Event) => void) | null;
  onmessage: ((event: { data: unknown }) => void) | null;
  onclose: ((event: { code: number; reason: string; wasClean: boolean }) => void) | null;
  onerror: ((event: { type: string }) => void) | null;
}

export interface ConnectionOptions {
  url: string;
  dispatch: Dispatcher;
  createSocket?: (url: string) => RealtimeSocket;
  timezone?: () => string;
  isOnline?: () => boolean;
  visibilityState?: () => string;
  random?: () => number;
  now?: () => number;
}

interface QueuedMutation {
  channelId: string;
  update: unknown;
}

const SESSION_INVALIDATED = "Session invalidated";
const ACCESS_REVOKED = "Workspace access revoked";

/** Close codes and reasons after which the service does not want us back. */
export function closeEndsConnection(code: number, reason: string): boolean {
  return code === 4001 || code === 4003 || reason === SESSION_INVALIDATED || reason === ACCESS_REVOKED;
}

function systemTimezone(): string {
  return Intl.DateTimeFormat().resolvedOptions().timeZone;
}

export class RealtimeConnection {
  readonly url: string;
  readonly callbacks = new CallbackRegistry();
  readonly subscribedChannels = new Set<string>();
  readonly pendingReadReceipts = new Map<string, ReadReceipt>();
  readonly messageQueue: QueuedMutation[] = [];

  private socket: RealtimeSocket | null = null;
  private token: string | null = null;
  private isAuthenticated = false;
  private authTimeout: ReturnType<typeof setTimeout> | null = null;
  private reconnectTimeout: ReturnType<typeof setTimeout> | null = null;
  private presenceHeartbeatTimeout: ReturnType<typeof setTimeout> | null = null;
  private presenceState: PresenceState = "online";
  private state: ConnectionState = "idle";
  private connectionGeneration = 0;
  private reconnectAttempt = 0;
  private manuallyDisconnected = false;
  private lastNetworkReconnectAt = 0;

  private readonly reconnectListeners = new ListenerSet<[]>();
  private readonly membershipListeners = new ListenerSet<[MembershipChange]>();
  private readonly dispatch: Dispatcher;
  private readonly createSocket: (url: string) => RealtimeSocket;
  private readonly timezone: () => string;
  private readonly isOnline: () => boolean;
  private readonly visibilityState: () => string;
  private readonly random: () => number;
  private readonly now: () => number;

  constructor(options: ConnectionOptions) {
    this.url = options.url;
    this.dispatch = options.dispatch;
    this.createSocket = options.createSocket ?? ((url) => new WebSocket(url) as unknown as RealtimeSocket);
    this.timezone = options.timezone ?? systemTimezone;
    this.isOnline = options.isOnline ?? (() => (typeof navigator === "undefined" ? true : navigator.onLine));
    this.visibilityState =
      options.visibilityState ?? (() => (typeof document === "undefined" ? "visible" : document.visibilityState));
    this.random = options.random ?? Math.random;
    this.now = options.now ?? Date.now;
  }

  get connectionState(): ConnectionState {
    return this.state;
  }

  get authenticated(): boolean {
    return this.isAuthenticated;
  }

  get generation(): number {
    return this.connectionGeneration;
  }

  get queuedMutations(): number {
    return this.messageQueue.length;
  }

  /** Whether a reconnect is scheduled (a closed connection never has one). */
  get reconnectPending(): boolean {
    return this.reconnectTimeout !== null;
  }

  /** Opens (or keeps) the connection for this token. */
  connect(token: string): void {
    const current = this.socket;
    if (
      current &&
      (current.readyState === SOCKET_OPEN || current.readyState === SOCKET_CONNECTING) &&
      this.token === token
    ) {
      return;
    }
    this.token = token;
    this.manuallyDisconnected = false;
    this.isAuthenticated = false;
    const generation = ++this.connectionGeneration;
    if (current) {
      this.socket = null;
      this.closeQuietly(current, 1000, "Reconnecting");
    }
    this.state = this.reconnectAttempt > 0 ? "reconnecting" : "connecting";
    this.log("info", "Connecting");
    const socket = this.createSocket(this.url);
    this.socket = socket;
    socket.onopen = () => {
      if (generation === this.connectionGeneration) this.handleOpen();
    };
    socket.onmessage = (event) => {
      if (generation === this.connectionGeneration) this.handleMessage(event.data);
    };
    socket.onclose = (event) => {
      if (generation === this.connectionGeneration) this.handleClose(event.code, event.reason, event.wasClean);
    };
    socket.onerror = (event) => {
      if (generation === this.connectionGeneration) this.log("warn", "Socket error event fired", { type: event.type });
    };
  }

  /**
   * Ends the signed-in session's connection: closes for good and forgets the
   * queued mutations, which must never be sent under the next user's token.
   */
  endSession(): void {
    this.disconnect();
    if (this.messageQueue.length > 0) this.log("info", "Dropping queued mutations of the ended session", { count: this.messageQueue.length });
    this.messageQueue.length = 0;
  }

  /** Closes for good until the next connect. The mutation queue is kept (see `endSession`). */
  disconnect(): void {
    this.manuallyDisconnected = true;
    this.connectionGeneration += 1;
    this.clearTimer("authTimeout");
    this.clearTimer("reconnectTimeout");
    this.token = null;
    this.isAuthenticated = false;
    this.reconnectAttempt = 0;
    this.clearTimer("presenceHeartbeatTimeout");
    this.subscribedChannels.clear();
    this.pendingReadReceipts.clear();
    const socket = this.socket;
    if (socket) {
      this.log("info", "Disconnecting socket");
      this.socket = null;
      this.closeQuietly(socket, 1000, "Client disconnect");
    }
    this.state = "closed";
  }

  joinChannel(channelId: string): void {
    this.subscribedChannels.add(channelId);
    if (this.isReady() && this.token) this.sendJoin(channelId);
  }

  markChannelAsRead(channelId: string, input: ReadReceiptInput): void {
    const receipt = normaliseReceipt(input, this.now());
    if (!this.isReady()) {
      if (receiptReplaces(this.pendingReadReceipts.get(channelId), receipt)) {
        this.pendingReadReceipts.set(channelId, receipt);
      }
      return;
    }
    this.sendReceipt(channelId, receipt);
  }

  /** "away" means away, anything else online; a heartbeat goes out only on a change. */
  setPresenceState(state: string): void {
    const next: PresenceState = state === "away" ? "away" : "online";
    if (next === this.presenceState) return;
    this.presenceState = next;
    this.sendHeartbeat();
  }

  sendMutation(channelId: string, update: unknown): void {
    if (this.isReady()) {
      this.send({ type: "mutation", channelId, update });
      return;
    }
    this.log("warn", "Not connected, queueing mutation", { channelId });
    this.messageQueue.push({ channelId, update });
  }

  /** Forces a fresh socket now; reasons other than "manual" are debounced to one per 750 ms. */
  reconnectNow(reason = "manual"): void {
    if (!this.token || this.manuallyDisconnected) return;
    const now = this.now();
    if (reason !== "manual" && now - this.lastNetworkReconnectAt < FORCED_RECONNECT_DEBOUNCE_MS) return;
    this.lastNetworkReconnectAt = now;
    this.clearTimer("reconnectTimeout");
    this.reconnectAttempt = 0;
    this.connectionGeneration += 1;
    this.isAuthenticated = false;
    this.clearTimer("presenceHeartbeatTimeout");
    const socket = this.socket;
    if (socket) {
      this.socket = null;
      this.closeQuietly(socket, 1000, `Reconnect: ${reason}`);
    }
    this.state = "connecting";
    this.connect(this.token);
  }

  subscribe<K extends RealtimeEventName>(name: K, listener: RealtimeListener<K>): Unsubscribe {
    return this.callbacks.subscribe(name, listener);
  }

  /** Runs after every successful authentication, the first one of a session included. */
  addReconnectListener(listener: () => void): Unsubscribe {
    return this.reconnectListeners.add(listener);
  }

  /** Told of "workspace-membership-changed" events with a known role. */
  addMembershipListener(listener: (change: MembershipChange) => void): Unsubscribe {
    return this.membershipListeners.add(listener);
  }

  /** The window's network events: "online" forces a reconnect, "offline" only records the state. */
  handleBrowserOnline(): void {
    this.reconnectNow("browser-online");
  }

  handleBrowserOffline(): void {
    // After disconnect the connection stays closed whatever the network does.
    if (this.manuallyDisconnected) return;
    this.state = "offline";
  }

  handleVisibilityChange(): void {
    this.setPresenceState(this.visibilityState() === "hidden" ? "away" : "online");
  }

  /** Binds the window's online/offline and the page's visibility events; answers the unbinding. */
  attachToWindow(win: Window, doc: Document): () => void {
    const online = () => this.handleBrowserOnline();
    const offline = () => this.handleBrowserOffline();
    const visibility = () => this.handleVisibilityChange();
    win.addEventListener("online", online);
    win.addEventListener("offline", offline);
    doc.addEventListener("visibilitychange", visibility);
    return () => {
      win.removeEventListener("online", online);
      win.removeEventListener("offline", offline);
      doc.removeEventListener("visibilitychange", visibility);
    };
  }

  private handleOpen(): void {
    this.log("info", "Socket open");
    this.clearTimer("authTimeout");
    const generation = this.connectionGeneration;
    this.authTimeout = setTimeout(() => {
      this.authTimeout = null;
      if (generation === this.connectionGeneration && !this.isAuthenticated) {
        this.log("warn", "Authentication handshake timed out");
      }
    }, AUTH_TIMEOUT_MS);
    if (this.token) this.send({ type: "auth", token: this.token, timezone: this.timezone() });
  }

  private handleMessage(data: unknown): void {
    if (typeof data !== "string") {
      this.log("warn", "Ignoring non-text message");
      return;
    }
    const frame = parseFrame(data);
    if (frame?.type === "authenticated") this.handleAuthenticated();
    else if (frame?.type === "presence-batch" && Array.isArray(frame.users)) {
      try {
        this.callbacks.emit("presenceBatch", frame.users);
      } catch (error) {
        console.error("[WS] Failed to process message:", error);
      }
    }
    this.dispatch(data, {
      callbacks: this.callbacks,
      subscribedChannels: this.subscribedChannels,
      membershipListeners: this.membershipListeners,
    });
  }

  private handleAuthenticated(): void {
    this.isAuthenticated = true;
    this.reconnectAttempt = 0;
    this.state = "authenticated";
    this.clearTimer("authTimeout");
    this.log("info", "Authenticated");
    this.sendHeartbeat();
    this.scheduleHeartbeat();
    for (const channelId of this.subscribedChannels) this.sendJoin(channelId);
    for (const [channelId, receipt] of this.pendingReadReceipts) this.sendReceipt(channelId, receipt);
    this.pendingReadReceipts.clear();
    while (this.messageQueue.length > 0 && this.isReady()) {
      const mutation = this.messageQueue.shift() as QueuedMutation;
      this.send({ type: "mutation", channelId: mutation.channelId, update: mutation.update });
    }
    this.reconnectListeners.run((error) => console.error("[WS] Reconnect listener failed:", error));
  }

  private handleClose(code: number, reason: string, wasClean: boolean): void {
    this.isAuthenticated = false;
    this.clearTimer("presenceHeartbeatTimeout");
    this.clearTimer("authTimeout");
    this.log(wasClean ? "warn" : "error", "Socket closed", { code, reason: reason || "(empty)", wasClean });
    this.socket = null;
    if (!this.token || this.manuallyDisconnected || closeEndsConnection(code, reason)) {
      this.state = "closed";
      const sessionEnded = code === 4001 || reason === SESSION_INVALIDATED;
      if (sessionEnded && this.token && !this.manuallyDisconnected) this.callbacks.emit("sessionEnded", code, reason);
      return;
    }
    this.scheduleReconnect("socket-close");
  }

  private scheduleReconnect(reason: string): void {
    if (!this.token || this.manuallyDisconnected) return;
    this.clearTimer("reconnectTimeout");
    if (!this.isOnline()) {
      this.state = "offline";
      this.log("warn", "Deferring reconnect while browser is offline", { reason });
      return;
    }
    this.reconnectAttempt += 1;
    const attempt = this.reconnectAttempt;
    const delay = reconnectBaseDelay(attempt) + jitter(this.random, RECONNECT_JITTER_MS);
    this.state = "reconnecting";
    this.log("warn", "Scheduling reconnect", { delay, reason, attempt });
    this.reconnectTimeout = setTimeout(() => {
      this.reconnectTimeout = null;
      if (this.token && !this.manuallyDisconnected) this.connect(this.token);
    }, delay);
  }

  private scheduleHeartbeat(): void {
    this.clearTimer("presenceHeartbeatTimeout");
    const delay = HEARTBEAT_BASE_MS + jitter(this.random, HEARTBEAT_JITTER_MS);
    this.presenceHeartbeatTimeout = setTimeout(() => {
      this.presenceHeartbeatTimeout = null;
      this.sendHeartbeat();
      if (this.isAuthenticated) this.scheduleHeartbeat();
    }, delay);
  }

  private sendHeartbeat(): void {
    if (this.isReady()) this.send({ type: "presence-heartbeat", state: this.presenceState });
  }

  private sendJoin(channelId: string): void {
    this.send({ type: "join", channelId, token: this.token, timezone: this.timezone() });
  }

  private sendReceipt(channelId: string, receipt: ReadReceipt): void {
    const frame: Record<string, unknown> = { type: "mark-read", channelId, timestamp: receipt.timestamp };
    if (typeof receipt.lastReadSeq === "number") frame.lastReadSeq = receipt.lastReadSeq;
    this.send(frame);
  }

  private isReady(): boolean {
    return this.socket?.readyState === SOCKET_OPEN && this.isAuthenticated;
  }

  private send(frame: Record<string, unknown>): void {
    const socket = this.socket;
    if (!socket || socket.readyState !== SOCKET_OPEN) return;
    socket.send(JSON.stringify(frame));
  }

  private closeQuietly(socket: RealtimeSocket, code: number, reason: string): void {
    try {
      socket.close(code, reason);
    } catch (error) {
      this.log("warn", "Failed to close socket", { error: String(error) });
    }
  }

  private clearTimer(name: "authTimeout" | "reconnectTimeout" | "presenceHeartbeatTimeout"): void {
    const timer = this[name];
    if (timer !== null) clearTimeout(timer);
    this[name] = null;
  }

  private log(level: "info" | "warn" | "error", message: string, fields: Record<string, unknown> = {}): void {
    console[level](`[WS] ${message}`, {
      url: this.url,
      readyState: this.socket ? this.socket.readyState : null,
      authenticated: this.isAuthenticated,
      subscribedChannels: this.subscribedChannels.size,
      queuedMutations: this.messageQueue.length,
      pendingReadReceipts: this.pendingReadReceipts.size,
      online: this.isOnline(),
      visibilityState: this.visibilityState(),
      ...fields,
    });
  }
}
