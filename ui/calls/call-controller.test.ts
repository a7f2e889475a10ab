import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { RealtimeConnection } from "../realtime/connection";
import { createDispatcher } from "../realtime/dispatcher";
import { FakeSocket } from "../realtime/testing/fake-socket";
import { CallController, type CallApi } from "./call-controller";
import { INITIAL_FLOW } from "./call-flow";
import type { Call } from "./call-record";

const ME = "u-me";
const OTHER = "u-other";
const CHANNELS = ["ch1", "ch2", "ch3", "ch4", "ch5", "ch6", "ch7", "ch8"];

function serviceCall(over: Partial<Call> = {}): Call {
  return {
    id: "call-1",
    channelId: "ch1",
    createdBy: OTHER,
    kind: "video",
    status: "ringing",
    startedAt: 1_000,
    ringExpiresAt: 46_000,
    endedAt: null,
    participants: [
      { userId: OTHER, status: "joined", joinedAt: 1_000, leftAt: null, declinedAt: null },
      { userId: ME, status: "ringing", joinedAt: null, leftAt: null, declinedAt: null },
    ],
    ...over,
  };
}
const joined = (call: Call, userId: string): Call => ({
  ...call,
  status: "live",
  participants: call.participants.map((p) => (p.userId === userId ? { ...p, status: "joined", joinedAt: 2_000 } : p)),
});

interface Pending {
  op: keyof CallApi;
  args: unknown[];
  resolve: (value: unknown) => void;
  reject: (error: unknown) => void;
}

/** A chat API whose answers the test gives by hand, in any order. */
function fakeApi() {
  const pending: Pending[] = [];
  const record =
    (op: keyof CallApi) =>
    (...args: unknown[]) =>
      new Promise<never>((resolve, reject) => pending.push({ op, args, resolve: resolve as (v: unknown) => void, reject }));
  const api: CallApi = {
    createCall: record("createCall"),
    getActiveChannelCall: record("getActiveChannelCall"),
    joinCall: record("joinCall"),
    declineCall: record("declineCall"),
    leaveCall: record("leaveCall"),
    endCall: record("endCall"),
  };
  const take = (op: keyof CallApi): Pending => {
    const index = pending.findIndex((entry) => entry.op === op);
    if (index < 0) throw new Error(`no ${op} request is waiting (waiting: ${pending.map((p) => p.op).join(", ") || "none"})`);
    return pending.splice(index, 1)[0] as Pending;
  };
  return { api, pending, take, count: (op: keyof CallApi) => pending.filter((entry) => entry.op === op).length };
}

function harness() {
  const sockets: FakeSocket[] = [];
  const connection = new RealtimeConnection({
    url: "ws://service.test/chat/ws",
    dispatch: createDispatcher({ timeline: { apply: () => undefined }, board: () => undefined, notify: () => undefined }),
    createSocket: (url) => {
      const socket = new FakeSocket(url);
      sockets.push(socket);
      return socket;
    },
    timezone: () => "UTC",
    isOnline: () => true,
    visibilityState: () => "visible",
    random: () => 0,
  });
  const fake = fakeApi();
  const log = { info: vi.fn(), warn: vi.fn(), error: vi.fn() };
  const controller = new CallController({ api: fake.api, now: () => Date.now(), clock: () => Date.now(), random: () => 0.5, log });
  const detach = controller.attach(connection);
  controller.setInputs({ token: "tok-1", userId: ME, workspaceId: "org-1", selectedChannelId: "ch1", knownChannelIds: CHANNELS });
  connection.connect("tok-1");
  const socket = () => sockets[sockets.length - 1] as FakeSocket;
  socket().open();
  socket().receive({ type: "authenticated" });
  // The first authentication runs the reconnect listeners too: answer that refresh with no calls.
  return { connection, controller, socket, sockets, log, detach, ...fake };
}

type Harness = ReturnType<typeof harness>;

/** Lets awaited answers run (promise jobs only; no timers move). */
async function settle(): Promise<void> {
  for (let i = 0; i < 10; i += 1) await Promise.resolve();
}

async function answerAllRefreshes(h: Harness, calls: Record<string, Call | null> = {}): Promise<number> {
  let answered = 0;
  while (h.count("getActiveChannelCall") > 0) {
    const request = h.take("getActiveChannelCall");
    request.resolve({ call: calls[request.args[1] as string] ?? null });
    answered += 1;
    await settle();
  }
  return answered;
}

describe("CallController", () => {
  let h: Harness;

  beforeEach(async () => {
    vi.useFakeTimers({ now: 10_000 });
    h = harness();
    await answerAllRefreshes(h);
  });

  afterEach(() => {
    h.detach();
    h.connection.disconnect();
    vi.useRealTimers();
  });

  it("a started call rings until the service's ring timeout, then leaves the channel and closes the view", async () => {
    void h.controller.startCall("ch1", "audio");
    expect(h.controller.callFlow.phase).toBe("starting");
    expect(h.controller.activeCall?.id).toMatch(/^temp:start:10000:/);
    const created = serviceCall({ id: "call-9", createdBy: ME, kind: "audio", participants: [{ userId: ME, status: "joined", joinedAt: 10_000, leftAt: null, declinedAt: null }] });
    h.take("createCall").resolve({ call: created, authToken: "orbisk-dev:call-9:u-me:x" });
    await settle();
    expect(h.controller.callFlow).toMatchObject({ phase: "connecting", callId: "call-9" });
    expect(h.controller.getSnapshot().callAuthToken).toBe("orbisk-dev:call-9:u-me:x");
    h.controller.markSdkJoined();
    expect(h.controller.callFlow.phase).toBe("live");

    // The service's ring timer, 45 s later: ringing stops and the call is missed.
    setTimeout(() => {
      h.socket().receive({ type: "call-ringing-stopped", channelId: "ch1", callId: "call-9", reason: "timeout" });
      h.socket().receive({ type: "call-missed", channelId: "ch1", call: { ...created, status: "missed" } });
    }, 45_000);
    vi.advanceTimersByTime(44_999);
    expect(h.controller.activeCallForChannel("ch1")?.id).toBe("call-9");
    vi.advanceTimersByTime(1);
    expect(h.controller.activeCallForChannel("ch1")).toBeNull();
    expect(h.controller.getSnapshot()).toMatchObject({ isCallOpen: false, currentCallId: null, callAuthToken: null });
    expect(h.controller.callFlow).toEqual(INITIAL_FLOW);
  });

  it("an incoming call is declined: the service hears it and the channel forgets the call", async () => {
    h.socket().receive({ type: "call-started", channelId: "ch1", call: serviceCall() });
    expect(h.controller.callFlowForChannel("ch1").phase).toBe("incoming");
    void h.controller.declineCall(h.controller.activeCallForChannel("ch1"));
    expect(h.controller.activeCallForChannel("ch1")).toBeNull();
    expect(h.controller.callFlow.phase).toBe("leaving");
    const request = h.take("declineCall");
    expect(request.args).toEqual(["tok-1", "call-1"]);
    request.resolve(undefined);
    await settle();
    expect(h.controller.callFlow).toEqual(INITIAL_FLOW);
  });

  it("a failed decline restores the channel's call from the service", async () => {
    h.socket().receive({ type: "call-started", channelId: "ch1", call: serviceCall() });
    void h.controller.declineCall(h.controller.activeCallForChannel("ch1"));
    h.take("declineCall").reject(Object.assign(new Error("Call not found"), { status: 404 }));
    await settle();
    h.take("getActiveChannelCall").resolve({ call: serviceCall({ status: "live" }) });
    await settle();
    expect(h.controller.activeCallForChannel("ch1")?.status).toBe("live");
    expect(h.controller.callFlow).toEqual(INITIAL_FLOW);
    expect(h.log.error).toHaveBeenCalledWith("Failed to decline call:", expect.any(Error));
  });

  it("a call ended by its caller closes the joined user's view", async () => {
    h.socket().receive({ type: "call-started", channelId: "ch1", call: serviceCall() });
    void h.controller.joinCall(h.controller.activeCallForChannel("ch1"));
    h.take("joinCall").resolve({ call: joined(serviceCall(), ME), authToken: "rtk-token" });
    await settle();
    h.controller.markSdkJoined();
    expect(h.controller.getSnapshot()).toMatchObject({ isCallOpen: true, callAuthToken: "rtk-token" });
    h.socket().receive({ type: "call-ended", channelId: "ch1", call: { ...serviceCall(), status: "ended", endedAt: 20_000 } });
    expect(h.controller.getSnapshot()).toMatchObject({ isCallOpen: false, currentCallId: null, callAuthToken: null });
    expect(h.controller.activeCallForChannel("ch1")).toBeNull();
    expect(h.controller.callFlow).toEqual(INITIAL_FLOW);
  });

  it("a reconnect during a call asks every known channel again, six at a time, and keeps the call", async () => {
    h.socket().receive({ type: "call-started", channelId: "ch1", call: serviceCall() });
    void h.controller.joinCall(h.controller.activeCallForChannel("ch1"));
    h.take("joinCall").resolve({ call: joined(serviceCall(), ME), authToken: "rtk-token" });
    await settle();
    h.controller.markSdkJoined();

    h.socket().end(1006, "", false);
    vi.advanceTimersByTime(999);
    expect(h.sockets).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(h.sockets).toHaveLength(2);
    h.socket().open();
    h.socket().receive({ type: "authenticated" });
    await settle();
    expect(h.count("getActiveChannelCall")).toBe(6);
    const first = h.pending.filter((p) => p.op === "getActiveChannelCall").map((p) => p.args[1]);
    expect(new Set(first).size).toBe(6);
    // Meanwhile the other member left: the call is live with only me in it.
    const now = { ...joined(serviceCall(), ME), participants: [{ userId: ME, status: "joined", joinedAt: 2_000, leftAt: null, declinedAt: null }] };
    const answered = await answerAllRefreshes(h, { ch1: now });
    expect(answered).toBe(CHANNELS.length);
    expect(h.controller.activeCallForChannel("ch1")?.participants).toHaveLength(1);
    expect(h.controller.getSnapshot()).toMatchObject({ isCallOpen: true, callAuthToken: "rtk-token" });
    expect(h.controller.callFlow.phase).toBe("live");
  });

  it("a refresh answered while a join runs is dropped, and a full refresh follows once the join has settled", async () => {
    h.socket().receive({ type: "call-started", channelId: "ch1", call: serviceCall() });
    void h.controller.refreshActiveCall("ch1");
    void h.controller.joinCall(h.controller.activeCallForChannel("ch1"));
    h.take("getActiveChannelCall").resolve({ call: null });
    await settle();
    expect(h.controller.activeCallForChannel("ch1")?.id).toBe("call-1");
    expect(h.count("getActiveChannelCall")).toBe(0);
    h.take("joinCall").resolve({ call: joined(serviceCall(), ME), authToken: "rtk-token" });
    await settle();
    expect(h.count("getActiveChannelCall")).toBe(0);
    h.controller.markSdkJoined();
    await settle();
    expect(h.count("getActiveChannelCall")).toBe(6);
  });

  it("refuses a second start while the first is starting", async () => {
    void h.controller.startCall("ch1", "video");
    void h.controller.startCall("ch2", "audio");
    expect(h.count("createCall")).toBe(1);
    expect(h.controller.activeCallForChannel("ch2")).toBeNull();
  });

  it("a start answered without a meeting token fails with the start's error, shown for that channel", async () => {
    void h.controller.startCall("ch2", "video");
    h.take("createCall").resolve({ call: serviceCall({ id: "call-2", channelId: "ch2", createdBy: ME }) });
    await settle();
    expect(h.controller.callFlow).toMatchObject({ phase: "idle", error: "Failed to start call" });
    expect(h.controller.getSnapshot()).toMatchObject({ failedChannelId: "ch2", isCallOpen: false });
    expect(h.controller.activeCallForChannel("ch2")).toBeNull();
  });

  it("a failed start shows the service's error text", async () => {
    void h.controller.startCall("ch1", "audio");
    h.take("createCall").reject(Object.assign(new Error("Calls are not set up on this Orbisk server."), { status: 503 }));
    await settle();
    expect(h.controller.callFlow.error).toBe("Calls are not set up on this Orbisk server.");
    expect(h.controller.activeCallForChannel("ch1")).toBeNull();
    h.controller.dismissFailure();
    expect(h.controller.getSnapshot()).toMatchObject({ failedChannelId: null, callFlow: INITIAL_FLOW });
  });

  it("a failed join closes the view and shows the join's error for the call's channel; the call stays", async () => {
    h.socket().receive({ type: "call-started", channelId: "ch2", call: serviceCall({ channelId: "ch2" }) });
    void h.controller.joinCall(h.controller.activeCallForChannel("ch2"));
    h.take("joinCall").reject(new Error(""));
    await settle();
    expect(h.controller.getSnapshot()).toMatchObject({ failedChannelId: "ch2", isCallOpen: false, currentCallId: null, callAuthToken: null });
    expect(h.controller.callFlow.error).toBe("Failed to join call");
    expect(h.controller.activeCallForChannel("ch2")?.id).toBe("call-1");
    expect(h.log.error).toHaveBeenCalledWith("Failed to join call:", expect.any(Error));
  });

  it("a start refused because another member's call came first joins that call instead", async () => {
    void h.controller.startCall("ch1", "audio");
    h.socket().receive({ type: "call-started", channelId: "ch1", call: serviceCall({ id: "call-9" }) });
    h.take("createCall").reject(Object.assign(new Error("This channel already has a call."), { status: 409 }));
    await settle();
    expect(h.take("joinCall").args).toEqual(["tok-1", "call-9"]);
    expect(h.controller.callFlow).toMatchObject({ phase: "joining", error: null });
    expect(h.controller.getSnapshot().failedChannelId).toBeNull();
  });

  it.each([
    ["a channel the user is not in", { type: "call-started", channelId: "elsewhere", call: serviceCall({ channelId: "elsewhere" }) }],
    ["a call record without an id", { type: "call-started", channelId: "ch1", call: { ...serviceCall(), id: undefined } }],
    ["an unknown call that ended", { type: "call-ended", channelId: "ch1", call: serviceCall({ id: "call-old", status: "ended" }) }],
    ["ringing stopped for an unknown call", { type: "call-ringing-stopped", channelId: "ch1", callId: "call-old", reason: "timeout" }],
    ["a call naming another channel than its frame", { type: "call-updated", channelId: "ch1", call: serviceCall({ channelId: "ch2" }) }],
  ])("an event for %s changes nothing", async (_name, frame) => {
    h.socket().receive({ type: "call-started", channelId: "ch1", call: serviceCall() });
    const before = h.controller.getSnapshot();
    h.socket().receive(frame);
    expect(h.controller.getSnapshot()).toBe(before);
  });

  it("ringing stopped because someone answered changes nothing; any other reason removes the call", () => {
    h.socket().receive({ type: "call-started", channelId: "ch1", call: serviceCall() });
    h.socket().receive({ type: "call-ringing-stopped", channelId: "ch1", callId: "call-1", reason: "answered" });
    expect(h.controller.activeCallForChannel("ch1")?.id).toBe("call-1");
    h.socket().receive({ type: "call-ringing-stopped", channelId: "ch1", callId: "call-1", reason: "declined" });
    expect(h.controller.activeCallForChannel("ch1")).toBeNull();
  });

  it("a call-started event before the create answer adopts the service's id; the answer then stores the call", async () => {
    void h.controller.startCall("ch1", "video");
    const real = serviceCall({ id: "call-7", createdBy: ME, participants: [{ userId: ME, status: "joined", joinedAt: 10_000, leftAt: null, declinedAt: null }] });
    h.socket().receive({ type: "call-started", channelId: "ch1", call: real });
    expect(h.controller.getSnapshot().currentCallId).toBe("call-7");
    expect(h.controller.activeCallForChannel("ch1")?.id).toBe("call-7");
    h.take("createCall").resolve({ call: real, authToken: "rtk" });
    await settle();
    expect(h.controller.activeCall?.id).toBe("call-7");
    expect(h.controller.callFlow.phase).toBe("connecting");
  });

  it("start in a channel with a real call joins that call instead", async () => {
    h.socket().receive({ type: "call-started", channelId: "ch1", call: serviceCall() });
    void h.controller.startCall("ch1", "audio");
    expect(h.count("createCall")).toBe(0);
    expect(h.take("joinCall").args).toEqual(["tok-1", "call-1"]);
  });

  it("start while in a call the user joined only shows the call view again; nothing is sent", async () => {
    h.socket().receive({ type: "call-started", channelId: "ch1", call: serviceCall() });
    void h.controller.joinCall(h.controller.activeCallForChannel("ch1"));
    h.take("joinCall").resolve({ call: joined(serviceCall(), ME), authToken: "rtk" });
    await settle();
    h.controller.markSdkJoined();
    h.socket().receive({ type: "call-updated", channelId: "ch1", call: joined(serviceCall(), ME) });
    expect(h.controller.callFlow.phase).toBe("live");
    void h.controller.startCall("ch2", "video");
    expect(h.pending).toEqual([]);
    expect(h.controller.getSnapshot()).toMatchObject({ isCallOpen: true, currentCallId: "call-1" });
    expect(h.controller.activeCallForChannel("ch2")).toBeNull();
  });

  it("cancel while starting drops the optimistic call at once and ends the created call when it comes", async () => {
    void h.controller.startCall("ch1", "video");
    void h.controller.leaveCall();
    expect(h.controller.activeCallForChannel("ch1")).toBeNull();
    expect(h.controller.callFlow).toEqual(INITIAL_FLOW);
    expect(h.count("leaveCall")).toBe(0);
    h.take("createCall").resolve({ call: serviceCall({ id: "call-5", createdBy: ME }), authToken: "rtk" });
    await settle();
    expect(h.take("endCall").args).toEqual(["tok-1", "call-5"]);
    expect(h.controller.activeCallForChannel("ch1")).toBeNull();
  });

  it("cancel while joining sends Leave now and once more for the joined call", async () => {
    h.socket().receive({ type: "call-started", channelId: "ch1", call: serviceCall() });
    void h.controller.joinCall(h.controller.activeCallForChannel("ch1"));
    void h.controller.leaveCall();
    h.take("leaveCall").resolve({ call: serviceCall() });
    h.take("joinCall").resolve({ call: joined(serviceCall(), ME), authToken: "rtk" });
    await settle();
    expect(h.take("leaveCall").args).toEqual(["tok-1", "call-1"]);
    expect(h.controller.getSnapshot().isCallOpen).toBe(false);
  });

  it("the room left as ended makes the caller end the call for everyone; others leave", async () => {
    void h.controller.startCall("ch1", "audio");
    h.take("createCall").resolve({ call: serviceCall({ id: "call-3", createdBy: ME, status: "live" }), authToken: "rtk" });
    await settle();
    expect(h.controller.canEndForEveryone).toBe(true);
    void h.controller.handleRoomLeft("ended");
    expect(h.take("endCall").args).toEqual(["tok-1", "call-3"]);
  });

  it("a workspace switch leaves the call with the old token and forgets every call", async () => {
    h.socket().receive({ type: "call-started", channelId: "ch1", call: serviceCall() });
    void h.controller.joinCall(h.controller.activeCallForChannel("ch1"));
    h.take("joinCall").resolve({ call: joined(serviceCall(), ME), authToken: "rtk" });
    await settle();
    h.controller.setInputs({ token: "tok-2", userId: ME, workspaceId: "org-2", selectedChannelId: null, knownChannelIds: [] });
    expect(h.take("leaveCall").args).toEqual(["tok-1", "call-1"]);
    expect(h.controller.getSnapshot()).toMatchObject({ isCallOpen: false, currentCallId: null, callsByChannel: new Map() });
    expect(h.controller.callFlow).toEqual(INITIAL_FLOW);
  });
});
