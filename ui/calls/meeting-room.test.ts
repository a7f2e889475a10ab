import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { isDevelopmentToken, MeetingRoom, type MeetingLike } from "./meeting-room";

type Handler = (payload?: unknown) => void;

/** A RealtimeKit meeting object with the room events and leave the room uses. */
function fakeMeeting(roomJoined = false) {
  const handlers = new Map<string, Set<Handler>>();
  const meeting = {
    self: {
      roomJoined,
      on: (event: string, handler: Handler) => void (handlers.get(event) ?? handlers.set(event, new Set()).get(event))?.add(handler),
      off: (event: string, handler: Handler) => void handlers.get(event)?.delete(handler),
    },
    leave: vi.fn(() => Promise.resolve()),
    emit: (event: string, payload?: unknown) => {
      for (const handler of [...(handlers.get(event) ?? [])]) handler(payload);
    },
    listeners: (event: string) => handlers.get(event)?.size ?? 0,
  };
  return meeting satisfies MeetingLike;
}

describe("MeetingRoom", () => {
  let reports: { onRoomJoined: ReturnType<typeof vi.fn<() => void>>; onRoomLeft: ReturnType<typeof vi.fn<(state: string) => void>> };
  let room: MeetingRoom;

  beforeEach(() => {
    vi.useFakeTimers();
    reports = { onRoomJoined: vi.fn<() => void>(), onRoomLeft: vi.fn<(state: string) => void>() };
    room = new MeetingRoom(reports, null, { log: { info: vi.fn(), warn: vi.fn() } });
  });
  afterEach(() => vi.useRealTimers());

  it("starts one room per token and kind; a failed start-up may start again", () => {
    const key = room.beginInit("tok", "audio");
    expect(key).toBe("tok:audio");
    expect(room.beginInit("tok", "audio")).toBeNull();
    expect(room.initFailed("tok:audio", new Error("Browser not supported"))).toBe("Browser not supported");
    expect(room.beginInit("tok", "audio")).toBe("tok:audio");
    expect(room.initFailed("tok:audio", "weird")).toBe("Failed to initialize call");
    expect(room.beginInit("tok", "video")).toBe("tok:video");
  });

  it("reports the join once per start-up, at once when already in the room", () => {
    room.beginInit("tok", "audio");
    const meeting = fakeMeeting(true);
    room.track(meeting);
    meeting.emit("roomJoined", { reconnected: false });
    expect(reports.onRoomJoined).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["ended", false, "ended"],
    ["kicked", false, "kicked"],
    ["rejected", false, "rejected"],
    ["left", true, "left"],
    ["left", false, null],
    ["disconnected", true, null],
  ])("roomLeft %s (joined before: %s) reports %s", (state, joinedBefore, reported) => {
    room.beginInit("tok", "video");
    const meeting = fakeMeeting();
    room.track(meeting);
    if (joinedBefore) meeting.emit("roomJoined");
    meeting.emit("roomLeft", { state });
    if (reported) expect(reports.onRoomLeft).toHaveBeenCalledWith(reported);
    else expect(reports.onRoomLeft).not.toHaveBeenCalled();
    expect(room.isJoined).toBe(false);
  });

  it("leaves the room 500 ms after teardown, once, without reporting it", () => {
    const meeting = fakeMeeting(true);
    const stop = room.track(meeting);
    stop();
    expect(meeting.listeners("roomLeft")).toBe(0);
    vi.advanceTimersByTime(499);
    expect(meeting.leave).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(meeting.leave).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(5_000);
    expect(meeting.leave).toHaveBeenCalledTimes(1);
    expect(reports.onRoomLeft).not.toHaveBeenCalled();
  });

  it("keeps the room when the same meeting shows again within 500 ms", () => {
    const meeting = fakeMeeting(true);
    room.track(meeting)();
    vi.advanceTimersByTime(300);
    room.track(meeting);
    vi.advanceTimersByTime(1_000);
    expect(meeting.leave).not.toHaveBeenCalled();
  });

  it("knows orbisk-service's development tokens", () => {
    expect(isDevelopmentToken("orbisk-dev:call:user:abc")).toBe(true);
    expect(isDevelopmentToken("eyJhbGciOiJIUzI1NiJ9.e30.sig")).toBe(false);
  });
});
