// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { RECONNECT_JITTER_MS, reconnectBaseDelay } from "./backoff";
import { RealtimeConnection } from "./connection";
import { createDispatcher } from "./dispatcher";
import type { TimelineEvent } from "./timeline-events";
import { FakeSocket } from "./testing/fake-socket";

interface Harness {
  connection: RealtimeConnection;
  sockets: FakeSocket[];
  latest: () => FakeSocket;
  timeline: TimelineEvent[];
  board: unknown[];
  setOnline: (value: boolean) => void;
  setRandom: (value: number) => void;
}

function createHarness(): Harness {
  const sockets: FakeSocket[] = [];
  const timeline: TimelineEvent[] = [];
  const board: unknown[] = [];
  let online = true;
  let random = 0;
  const connection = new RealtimeConnection({
    url: "ws://service.test/chat/ws",
    dispatch: createDispatcher({
      timeline: { apply: (event) => timeline.push(event) },
      board: (frame) => board.push(frame),
      notify: () => undefined,
    }),
    createSocket: (url) => {
      const socket = new FakeSocket(url);
      sockets.push(socket);
      return socket;
    },
    timezone: () => "Europe/Berlin",
    isOnline: () => online,
    visibilityState: () => "visible",
    random: () => random,
  });
  return {
    connection,
    sockets,
    latest: () => {
      const socket = sockets[sockets.length - 1];
      if (!socket) throw new Error("no socket was opened");
      return socket;
    },
    timeline,
    board,
    setOnline: (value) => {
      online = value;
    },
    setRandom: (value) => {
      random = value;
    },
  };
}

/** Opens the latest socket and lets the service authenticate it. */
function authenticate(h: Harness): FakeSocket {
  const socket = h.latest();
  socket.open();
  socket.receive({ type: "authenticated" });
  return socket;
}

beforeEach(() => {
  vi.useFakeTimers();
  for (const level of ["info", "warn", "error"] as const) vi.spyOn(console, level).mockImplementation(() => undefined);
});

afterEach(() => {
  vi.useRealTimers();
});

describe("connect and authenticate", () => {
  it("sends auth on open, then heartbeat, joins, receipts and queued mutations once authenticated", () => {
    const h = createHarness();
    h.connection.joinChannel("c1");
    h.connection.sendMutation("c1", { op: 1 });
    h.connection.sendMutation("c2", { op: 2 });
    h.connection.connect("tok");
    expect(h.connection.connectionState).toBe("connecting");
    const socket = h.latest();
    socket.open();
    expect(socket.sent).toEqual([{ type: "auth", token: "tok", timezone: "Europe/Berlin" }]);
    h.connection.joinChannel("c2"); // not authenticated yet: remembered only
    expect(socket.sentOfType("join")).toEqual([]);

    const reconnected = vi.fn();
    h.connection.addReconnectListener(reconnected);
    socket.receive({ type: "authenticated" });
    expect(h.connection.connectionState).toBe("authenticated");
    expect(socket.sent.slice(1).map((f) => f.type)).toEqual(["presence-heartbeat", "join", "join", "mutation", "mutation"]);
    expect(socket.sentOfType("join").map((f) => f.channelId)).toEqual(["c1", "c2"]);
    expect(socket.sentOfType("join")[0]).toEqual({ type: "join", channelId: "c1", token: "tok", timezone: "Europe/Berlin" });
    expect(socket.sentOfType("mutation")).toEqual([
      { type: "mutation", channelId: "c1", update: { op: 1 } },
      { type: "mutation", channelId: "c2", update: { op: 2 } },
    ]);
    expect(h.connection.queuedMutations).toBe(0);
    expect(reconnected).toHaveBeenCalledTimes(1);
  });

  it("keeps the socket while opening when connect repeats the token, and replaces it for a new token", () => {
    const h = createHarness();
    h.connection.connect("tok");
    h.connection.connect("tok");
    expect(h.sockets).toHaveLength(1);
    h.connection.connect("other");
    expect(h.sockets).toHaveLength(2);
    expect(h.sockets[0]?.closedWith).toEqual({ code: 1000, reason: "Reconnecting" });
    h.latest().open();
    expect(h.latest().sent[0]).toMatchObject({ type: "auth", token: "other" });
  });

  it("only logs when the service never answers the handshake, keeping the socket", () => {
    const h = createHarness();
    h.connection.connect("tok");
    h.latest().open();
    vi.advanceTimersByTime(8_000);
    expect(console.warn).toHaveBeenCalledWith("[WS] Authentication handshake timed out", expect.objectContaining({ authenticated: false }));
    expect(h.latest().closedWith).toBeNull();
    expect(h.sockets).toHaveLength(1);
  });

  it("ignores every event of a socket it replaced", () => {
    const h = createHarness();
    h.connection.connect("tok");
    const old = h.latest();
    h.connection.reconnectNow();
    expect(old.closedWith).toEqual({ code: 1000, reason: "Reconnect: manual" });
    old.open();
    expect(old.sent).toEqual([]);
    old.readyState = 1;
    old.receive({ type: "authenticated" });
    old.receive({ type: "message", channelId: "c1", message: { id: 1, text: "late" } });
    expect(h.connection.authenticated).toBe(false);
    expect(h.timeline).toEqual([]);
    old.end(1006);
    vi.advanceTimersByTime(60_000);
    expect(h.sockets).toHaveLength(2);
    expect(h.connection.connectionState).toBe("connecting");
  });
});

describe("reconnecting", () => {
  it.each([1, 2, 3, 4, 5, 6, 7])("waits the base delay for attempt %i", (attempt) => {
    expect(reconnectBaseDelay(attempt)).toBe([1_000, 2_000, 4_000, 8_000, 15_000, 15_000, 15_000][attempt - 1]);
  });

  it("backs off 1, 2, 4, 8, 15, 15 s across failed attempts and starts over after authenticating", () => {
    const h = createHarness();
    h.connection.connect("tok");
    const observed: number[] = [];
    for (let i = 0; i < 6; i += 1) {
      const before = h.sockets.length;
      h.latest().end(1006);
      let waited = 0;
      while (h.sockets.length === before) {
        vi.advanceTimersByTime(250);
        waited += 250;
      }
      observed.push(waited);
      expect(h.connection.connectionState).toBe("reconnecting");
    }
    expect(observed).toEqual([1_000, 2_000, 4_000, 8_000, 15_000, 15_000]);

    authenticate(h);
    h.latest().end(1006);
    vi.advanceTimersByTime(999);
    expect(h.sockets).toHaveLength(7);
    vi.advanceTimersByTime(1);
    expect(h.sockets).toHaveLength(8);
  });

  it("adds at most 499 ms of jitter", () => {
    const h = createHarness();
    h.setRandom(0.999_999);
    h.connection.connect("tok");
    h.latest().end(1006);
    vi.advanceTimersByTime(1_000 + RECONNECT_JITTER_MS - 2);
    expect(h.sockets).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(h.sockets).toHaveLength(2);
  });

  it.each([
    { code: 4001, reason: "", ends: true },
    { code: 4003, reason: "", ends: true },
    { code: 1000, reason: "Session invalidated", ends: true },
    { code: 1008, reason: "Workspace access revoked", ends: true },
    { code: 1006, reason: "", ends: false },
    { code: 1000, reason: "", ends: false },
    { code: 1011, reason: "server restart", ends: false },
    { code: 1013, reason: "Too many queued events", ends: false },
  ])("close $code '$reason' ends the connection: $ends", ({ code, reason, ends }) => {
    const h = createHarness();
    h.connection.connect("tok");
    authenticate(h);
    h.latest().end(code, reason);
    expect(h.connection.connectionState).toBe(ends ? "closed" : "reconnecting");
    expect(h.connection.reconnectPending).toBe(!ends);
    vi.advanceTimersByTime(20_000);
    expect(h.sockets).toHaveLength(ends ? 1 : 2);
  });

  it.each([
    { code: 4001, reason: "Session invalidated", told: true },
    { code: 1000, reason: "Session invalidated", told: true },
    { code: 4003, reason: "Workspace access revoked", told: false },
    { code: 1006, reason: "", told: false },
  ])("close $code '$reason' tells the session-ended listeners: $told", ({ code, reason, told }) => {
    const h = createHarness();
    const heard: [number, string][] = [];
    h.connection.subscribe("sessionEnded", (...args) => heard.push(args));
    h.connection.connect("tok");
    authenticate(h);
    h.latest().end(code, reason);
    expect(heard).toEqual(told ? [[code, reason]] : []);
  });

  it("defers the reconnect while offline and reconnects at once when the window comes online", () => {
    const h = createHarness();
    const detach = h.connection.attachToWindow(window, document);
    h.connection.connect("tok");
    authenticate(h);
    h.setOnline(false);
    window.dispatchEvent(new Event("offline"));
    expect(h.connection.connectionState).toBe("offline");
    h.latest().end(1006);
    vi.advanceTimersByTime(60_000);
    expect(h.sockets).toHaveLength(1);
    expect(h.connection.connectionState).toBe("offline");
    h.setOnline(true);
    window.dispatchEvent(new Event("online"));
    expect(h.sockets).toHaveLength(2);
    expect(h.connection.connectionState).toBe("connecting");
    detach();
  });

  it("turns repeated online events within 750 ms into one forced reconnect", () => {
    const h = createHarness();
    const detach = h.connection.attachToWindow(window, document);
    h.connection.connect("tok");
    authenticate(h);
    for (let i = 0; i < 4; i += 1) {
      window.dispatchEvent(new Event("online"));
      vi.advanceTimersByTime(200);
    }
    expect(h.sockets).toHaveLength(2);
    expect(h.sockets[0]?.closedWith).toEqual({ code: 1000, reason: "Reconnect: browser-online" });
    vi.advanceTimersByTime(150); // 750 ms after the first forced reconnect
    window.dispatchEvent(new Event("online"));
    expect(h.sockets).toHaveLength(3);
    // A manual reconnect is never debounced.
    h.connection.reconnectNow();
    expect(h.sockets).toHaveLength(4);
    detach();
  });

  it("stays closed after disconnect: no reconnect, no forced reconnect, joins and receipts forgotten", () => {
    const h = createHarness();
    h.connection.connect("tok");
    h.connection.joinChannel("c1");
    h.connection.markChannelAsRead("c1", { lastReadSeq: 3 });
    h.connection.disconnect();
    expect(h.sockets[0]?.closedWith).toEqual({ code: 1000, reason: "Client disconnect" });
    expect(h.connection.connectionState).toBe("closed");
    expect(h.connection.reconnectPending).toBe(false);
    h.connection.reconnectNow();
    h.sockets[0]?.end(1000, "Client disconnect");
    vi.advanceTimersByTime(60_000);
    expect(h.sockets).toHaveLength(1);
    h.connection.connect("tok");
    authenticate(h);
    expect(h.latest().sentOfType("join")).toEqual([]);
    expect(h.latest().sentOfType("mark-read")).toEqual([]);
  });
});

describe("ending the session", () => {
  it("forgets queued mutations, so the next user's socket never sends them", () => {
    const h = createHarness();
    h.connection.connect("tok-old");
    h.connection.sendMutation("c1", { op: "move-card" });
    h.connection.endSession();
    expect(h.connection.queuedMutations).toBe(0);
    h.connection.connect("tok-new");
    authenticate(h);
    expect(h.latest().sentOfType("mutation")).toEqual([]);
  });

  it("stays closed when the network goes offline and online after disconnect", () => {
    const h = createHarness();
    h.connection.connect("tok");
    authenticate(h);
    h.connection.disconnect();
    h.connection.handleBrowserOffline();
    expect(h.connection.connectionState).toBe("closed");
    h.connection.handleBrowserOnline();
    expect(h.connection.connectionState).toBe("closed");
    expect(h.sockets).toHaveLength(1);
  });
});

describe("listeners", () => {
  it("a throwing listener is reported and the later listeners of the event still run", () => {
    const h = createHarness();
    const later = vi.fn();
    h.connection.subscribe("channelDeleted", () => {
      throw new Error("listener broke");
    });
    h.connection.subscribe("channelDeleted", later);
    h.connection.connect("tok");
    authenticate(h).receive({ type: "channel-deleted", channelId: "c9" });
    expect(later).toHaveBeenCalledWith("c9");
    expect(console.error).toHaveBeenCalledWith('[WS] A "channelDeleted" listener failed:', expect.any(Error));
  });
});

describe("read receipts while not authenticated", () => {
  it("keeps the receipt with lastReadSeq 10 over a later timestamp-only one and sends it once", () => {
    const h = createHarness();
    h.connection.connect("tok");
    h.connection.markChannelAsRead("c1", { timestamp: 1_000, lastReadSeq: 10 });
    h.connection.markChannelAsRead("c1", 2_000);
    h.connection.markChannelAsRead("c2", 5_000);
    const first = authenticate(h);
    expect(first.sentOfType("mark-read")).toEqual([
      { type: "mark-read", channelId: "c1", timestamp: 1_000, lastReadSeq: 10 },
      { type: "mark-read", channelId: "c2", timestamp: 5_000 },
    ]);
    first.end(1006);
    vi.advanceTimersByTime(1_000);
    const second = authenticate(h);
    expect(second.sentOfType("mark-read")).toEqual([]);
    h.connection.markChannelAsRead("c1", { timestamp: 3_000, lastReadSeq: 12 });
    expect(second.sentOfType("mark-read")).toEqual([{ type: "mark-read", channelId: "c1", timestamp: 3_000, lastReadSeq: 12 }]);
  });
});

describe("presence", () => {
  it("follows page visibility and heartbeats every 25 to 35 s while authenticated", () => {
    const h = createHarness();
    let visibility = "visible";
    const connection = h.connection as unknown as { visibilityState: () => string };
    connection.visibilityState = () => visibility;
    h.connection.connect("tok");
    const socket = authenticate(h);
    expect(socket.sentOfType("presence-heartbeat")).toEqual([{ type: "presence-heartbeat", state: "online" }]);
    visibility = "hidden";
    h.connection.handleVisibilityChange();
    h.connection.handleVisibilityChange();
    expect(socket.sentOfType("presence-heartbeat").map((f) => f.state)).toEqual(["online", "away"]);
    vi.advanceTimersByTime(25_000);
    expect(socket.sentOfType("presence-heartbeat").map((f) => f.state)).toEqual(["online", "away", "away"]);
    socket.end(1006);
    vi.advanceTimersByTime(30_000); // heartbeat stopped with the socket; a new socket opened but is not authenticated
    expect(socket.sentOfType("presence-heartbeat")).toHaveLength(3);
  });
});

describe("frames", () => {
  it("survives bad frames and keeps dispatching", () => {
    const h = createHarness();
    h.connection.connect("tok");
    const socket = authenticate(h);
    const throwing = vi.fn(() => {
      throw new Error("listener broke");
    });
    h.connection.subscribe("channelDeleted", throwing);
    socket.receive("{not json");
    socket.receive("[1,2]");
    socket.receive({ noType: true });
    socket.receiveRaw(new ArrayBuffer(4));
    socket.receive({ type: "channel-deleted", channelId: "c9" });
    socket.receive({ type: "message", channelId: "c1", message: { id: 5, text: "still here" } });
    expect(throwing).toHaveBeenCalledTimes(1);
    expect(console.warn).toHaveBeenCalledWith("[WS] Ignoring non-text message", expect.any(Object));
    expect(console.error).toHaveBeenCalledWith('[WS] A "channelDeleted" listener failed:', expect.any(Error));
    expect(h.timeline).toEqual([{ type: "message", channelId: "c1", message: { id: 5, text: "still here" } }]);
    expect(h.connection.connectionState).toBe("authenticated");
  });

  it("gives presence batches to their listeners although the dispatcher ignores the type", () => {
    const h = createHarness();
    const batches = vi.fn();
    h.connection.subscribe("presenceBatch", batches);
    h.connection.connect("tok");
    const socket = authenticate(h);
    socket.receive({ type: "presence-batch", users: [{ userId: "u1", presence: "away" }] });
    socket.receive({ type: "presence-batch", users: "nope" });
    expect(batches).toHaveBeenCalledTimes(1);
    expect(batches).toHaveBeenCalledWith([{ userId: "u1", presence: "away" }]);
  });
});
