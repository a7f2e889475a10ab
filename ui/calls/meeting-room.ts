/**
 * The meeting room's bookkeeping, apart from React and from RealtimeKit's own
 * code: the init key (one start-up per token and kind), reporting the join
 * once per start-up, reporting "roomLeft" only when it was not our own leave,
 * and the 500 ms deferred leave that keeps the room across a quick remount.
 */
import type { CallKind } from "./call-record";
import { logTimingMark, monotonicNow, type CallTimingTrace } from "./call-timing";

type RoomEvent = "roomJoined" | "roomLeft";
type Listener = (payload?: unknown) => void;

/** What the room needs of a RealtimeKit meeting object. */
export interface MeetingLike {
  self: {
    roomJoined?: boolean;
    addListener?(event: RoomEvent, listener: Listener): unknown;
    removeListener?(event: RoomEvent, listener: Listener): unknown;
    on?(event: RoomEvent, listener: Listener): unknown;
    off?(event: RoomEvent, listener: Listener): unknown;
  };
  leave(): Promise<unknown>;
}

/** Every development token of orbisk-service begins with this; such a call has no meeting service behind it. */
export const DEVELOPMENT_TOKEN_PREFIX = "orbisk-dev:";

export function isDevelopmentToken(token: string): boolean {
  return token.startsWith(DEVELOPMENT_TOKEN_PREFIX);
}

export const DEFERRED_LEAVE_MS = 500;

export interface MeetingRoomReports {
  onRoomJoined(): void;
  onRoomLeft(state: string): void;
}

export interface MeetingRoomOptions {
  clock?: () => number;
  log?: Pick<Console, "info" | "warn">;
  setTimer?: (run: () => void, ms: number) => unknown;
  clearTimer?: (timer: unknown) => void;
}

const REPORTED_LEFT_STATES = new Set(["ended", "kicked", "rejected"]);

function subscribe(meeting: MeetingLike, event: RoomEvent, listener: Listener): () => void {
  const self = meeting.self;
  if (typeof self.addListener === "function" && typeof self.removeListener === "function") {
    self.addListener(event, listener);
    return () => void self.removeListener?.(event, listener);
  }
  if (typeof self.on === "function" && typeof self.off === "function") {
    self.on(event, listener);
    return () => void self.off?.(event, listener);
  }
  return () => undefined;
}

function leftState(payload: unknown): string {
  return typeof payload === "object" && payload !== null && typeof (payload as { state?: unknown }).state === "string"
    ? (payload as { state: string }).state
    : "";
}

export class MeetingRoom {
  private initKey: string | null = null;
  private initStartedAt: number | null = null;
  private joined = false;
  private joinReported = false;
  private selfLeave = false;
  private pendingLeave: { meeting: MeetingLike; timer: unknown } | null = null;
  private readonly clock: () => number;
  private readonly log: Pick<Console, "info" | "warn">;
  private readonly setTimer: (run: () => void, ms: number) => unknown;
  private readonly clearTimer: (timer: unknown) => void;

  constructor(
    private reports: MeetingRoomReports,
    private timing: CallTimingTrace | null,
    options: MeetingRoomOptions = {},
  ) {
    this.clock = options.clock ?? monotonicNow;
    this.log = options.log ?? console;
    this.setTimer = options.setTimer ?? ((run, ms) => setTimeout(run, ms));
    this.clearTimer = options.clearTimer ?? ((timer) => clearTimeout(timer as ReturnType<typeof setTimeout>));
  }

  /** The latest report actions and trace (the view passes new ones on every redraw). */
  update(reports: MeetingRoomReports, timing: CallTimingTrace | null): void {
    this.reports = reports;
    this.timing = timing;
  }

  get isJoined(): boolean {
    return this.joined;
  }

  /** Begins a start-up for this token and kind; answers the key, or null when that start-up already ran. */
  beginInit(authToken: string, kind: CallKind): string | null {
    const key = `${authToken}:${kind}`;
    if (key === this.initKey) return null;
    this.initKey = key;
    this.selfLeave = false;
    this.joinReported = false;
    this.initStartedAt = this.clock();
    this.mark("sdk_init_start");
    return key;
  }

  /** Whether a start-up with this key is still the latest one. */
  isCurrent(key: string): boolean {
    return this.initKey === key;
  }

  /** A start-up failed: a later change may start again. Answers the text to show. */
  initFailed(key: string, error: unknown): string {
    const message = error instanceof Error && error.message !== "" ? error.message : null;
    if (this.initKey === key) {
      this.initKey = null;
      this.mark("sdk_init_error", { message: message ?? "Unknown SDK init error" });
    }
    return message ?? "Failed to initialize call";
  }

  /** Follows a new meeting object; the answer stops following it and leaves the room 500 ms later. */
  track(meeting: MeetingLike): () => void {
    if (this.pendingLeave?.meeting === meeting) {
      this.clearTimer(this.pendingLeave.timer);
      this.pendingLeave = null;
    }
    this.selfLeave = false;
    this.joined = meeting.self.roomJoined === true;
    if (this.joined) this.reportJoin();
    const stopJoined = subscribe(meeting, "roomJoined", () => {
      this.joined = true;
      this.reportJoin();
    });
    const stopLeft = subscribe(meeting, "roomLeft", (payload) => {
      const state = leftState(payload);
      if (!this.selfLeave && (REPORTED_LEFT_STATES.has(state) || (state === "left" && this.joined))) {
        this.reports.onRoomLeft(state);
      }
      this.joined = false;
    });
    return () => {
      stopJoined();
      stopLeft();
      this.deferLeave(meeting);
    };
  }

  private deferLeave(meeting: MeetingLike): void {
    if (this.pendingLeave) this.clearTimer(this.pendingLeave.timer);
    const timer = this.setTimer(() => {
      if (this.pendingLeave?.meeting !== meeting) return;
      this.pendingLeave = null;
      this.selfLeave = true;
      this.joined = false;
      meeting.leave().catch((error: unknown) => this.log.warn("Failed to leave RealtimeKit room:", error));
    }, DEFERRED_LEAVE_MS);
    this.pendingLeave = { meeting, timer };
  }

  private reportJoin(): void {
    if (this.joinReported) return;
    this.joinReported = true;
    const elapsed = this.initStartedAt === null ? null : Math.round(this.clock() - this.initStartedAt);
    this.mark("sdk_room_joined", { sdkInitElapsedMs: elapsed });
    this.reports.onRoomJoined();
  }

  private mark(phase: string, extra?: Record<string, unknown>): void {
    logTimingMark(this.timing, phase, extra, this.clock, (...args) => this.log.info(...args));
  }
}
