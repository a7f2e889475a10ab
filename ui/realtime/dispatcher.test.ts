import { beforeEach, describe, expect, it, vi } from "vitest";
import { createDispatcher, type DispatchContext, type MembershipChange } from "./dispatcher";
import { CallbackRegistry, ListenerSet, type RealtimeEventName } from "./registry";
import type { TimelineEvent } from "./timeline-events";

const NAMES: RealtimeEventName[] = [
  "unread", "channelDeleted", "channelMembershipAdded", "workspaceAccessRevoked", "message", "messageEdit",
  "messageDelete", "threadAdded", "threadEdited", "threadDeleted", "reactionToggled", "messagePinned",
  "messageUnpinned", "presenceBatch", "attachmentTranscodeUpdated", "callStarted", "callUpdated", "callJoined",
  "callLeft", "callDeclined", "callMissed", "callEnded", "callRingingStopped",
  "channelMembershipRemoved", "channelUpdated", "channelMembersChanged",
];

function setup() {
  const timeline: TimelineEvent[] = [];
  const board: unknown[] = [];
  const notifications: [string, string | undefined][] = [];
  const emitted: [RealtimeEventName, unknown[]][] = [];
  const memberships: MembershipChange[] = [];
  const callbacks = new CallbackRegistry();
  for (const name of NAMES) callbacks.subscribe(name, (...args: unknown[]) => emitted.push([name, args]));
  const membershipListeners = new ListenerSet<[MembershipChange]>();
  membershipListeners.add((change) => memberships.push(change));
  const context: DispatchContext = { callbacks, subscribedChannels: new Set(["c1", "c2"]), membershipListeners };
  const dispatch = createDispatcher({
    timeline: { apply: (event) => timeline.push(event) },
    board: (frame) => board.push(frame),
    notify: (title, body) => notifications.push([title, body]),
  });
  return { run: (frame: unknown) => dispatch(JSON.stringify(frame), context), timeline, board, notifications, emitted, memberships, context };
}

beforeEach(() => {
  for (const level of ["warn", "error"] as const) vi.spyOn(console, level).mockImplementation(() => undefined);
});

describe("dispatcher", () => {
  it.each([
    ["unread-count-update", { type: "unread-count-update", channelId: 7, unreadCount: 3, lastMessageSeq: "41" }, [["unread", ["7", 3, 41]]]],
    ["mark-read-ack", { type: "mark-read-ack", channelId: "c1", unreadCount: 0, lastReadSeq: 40 }, [["unread", ["c1", 0, 40]]]],
    ["unread-count-batch in list order", {
      type: "unread-count-batch",
      updates: [{ channelId: "a", unreadCount: 1, lastMessageSeq: 2 }, { channelId: "b", lastMessageSeq: 9 }],
    }, [["unread", ["a", 1, 2]], ["unread", ["b", undefined, 9]]]],
    ["channel-membership-added", { type: "channel-membership-added", channelId: "c3", orgId: 12 }, [["channelMembershipAdded", ["c3", "12"]]]],
    ["workspace-access-revoked", { type: "workspace-access-revoked", orgId: "o1", replacementToken: "t2" }, [["workspaceAccessRevoked", ["o1", "t2", null]]]],
    ["call-started", { type: "call-started", channelId: "c1", call: { id: "k" } }, [["callStarted", ["c1", { id: "k" }]]]],
    ["call-ended", { type: "call-ended", channelId: "c1", call: { id: "k" } }, [["callEnded", ["c1", { id: "k" }]]]],
    ["call-ringing-stopped", { type: "call-ringing-stopped", channelId: "c1", callId: "k", reason: "timeout" }, [["callRingingStopped", ["c1", "k", "timeout"]]]],
    ["message-pinned", { type: "message-pinned", channelId: "c1", messageId: 3 }, [["messagePinned", [{ type: "message-pinned", channelId: "c1", messageId: 3 }]]]],
    ["channel-updated", { type: "channel-updated", channelId: "c1", channel: { name: "ops" } }, [["channelUpdated", ["c1", { name: "ops" }]]]],
    ["channel-updated without a record", { type: "channel-updated", channelId: "c1" }, []],
    ["channel-members-changed", { type: "channel-members-changed", channelId: 4 }, [["channelMembersChanged", ["4"]]]],
    ["joined is ignored", { type: "joined", channelId: "c1" }, []],
    ["an unknown type is ignored", { type: "something-new" }, []],
  ])("emits for %s", (_case, frame, expected) => {
    const s = setup();
    s.run(frame);
    expect(s.emitted).toEqual(expected);
    expect(s.timeline).toEqual([]);
  });

  it.each([
    [{ type: "message", channelId: "c1", message: { id: 9, text: "hi" } }, { type: "message", channelId: "c1", message: { id: 9, text: "hi" } }, "message"],
    [{ type: "message-edited", channelId: "c1", message: { id: 9, text: "new" } }, { type: "message-edited", channelId: "c1", messageId: "9", text: "new" }, "messageEdit"],
    [{ type: "message-deleted", channelId: "c1", messageId: 9 }, { type: "message-deleted", channelId: "c1", messageId: "9" }, "messageDelete"],
    [{ type: "message_updated", payload: { messageId: 9, blocks: "[]" } }, { type: "message_updated", messageId: "9", blocks: "[]" }, null],
    [{ type: "message_updated", messageId: "9", pollData: { options: [] } }, { type: "message_updated", messageId: "9", blocks: undefined, pollData: { options: [] } }, null],
    [{ type: "thread-added", channelId: "c1", thread: { parent_message_id: 9, user_id: "u2" } }, { type: "thread-added", channelId: "c1", parentMessageId: "9", userId: "u2" }, "threadAdded"],
    [{ type: "reaction-toggled", channelId: "c1", messageId: 9, reactions: [{ emoji: "👍", count: "2", userIds: ["u1"] }, { emoji: "✅", count: "x" }] },
      { type: "reaction-toggled", channelId: "c1", messageId: "9", reactions: [{ emoji: "👍", count: 2, userIds: ["u1"] }, { emoji: "✅", count: 0, userIds: [] }] }, "reactionToggled"],
    [{ type: "attachment-transcode-updated", channelId: "c1", attachment: { id: "a1", transcoded_url: "u", transcodeStatus: "done" }, messageIds: [9] },
      { type: "attachment-transcode-updated", channelId: "c1", attachmentId: "a1", fields: { transcodedUrl: "u", transcodeStatus: "done" }, messageIds: ["9"] }, "attachmentTranscodeUpdated"],
  ])("applies %j to the store and tells its listener", (frame, event, listener) => {
    const s = setup();
    s.run(frame);
    expect(s.timeline).toEqual([event]);
    expect(s.emitted.map(([name]) => name)).toEqual(listener ? [listener] : []);
  });

  it("sends task frames to the board store only", () => {
    const s = setup();
    s.run({ type: "task-card-updated", channelId: "c1", card: { id: 1 } });
    expect(s.board).toEqual([{ type: "task-card-updated", channelId: "c1", card: { id: 1 } }]);
    expect(s.emitted).toEqual([]);
  });

  it("drops a deleted channel from the joined set before telling listeners", () => {
    const s = setup();
    s.run({ type: "channel-deleted", channelId: "c1" });
    expect([...s.context.subscribedChannels]).toEqual(["c2"]);
    expect(s.emitted).toEqual([["channelDeleted", ["c1"]]]);
  });

  it("drops a channel the user was taken out of from the joined set before telling listeners", () => {
    const s = setup();
    s.run({ type: "channel-membership-removed", channelId: "c2", orgId: "o1", userId: "u1" });
    expect([...s.context.subscribedChannels]).toEqual(["c1"]);
    expect(s.emitted).toEqual([["channelMembershipRemoved", ["c2", "o1"]]]);
  });

  it.each([
    [{ type: "workspace-membership-changed", orgId: "o1", role: "admin" }, [{ orgId: "o1", role: "admin" }]],
    [{ type: "workspace-membership-changed", orgId: "o1", role: "guest" }, []],
    [{ type: "workspace-membership-changed", orgId: "o1" }, []],
  ])("tells membership listeners of %j", (frame, expected) => {
    const s = setup();
    s.run(frame);
    expect(s.memberships).toEqual(expected);
  });

  it("shows notification frames through the notifier", () => {
    const s = setup();
    s.run({ type: "notification", title: "Ada mentioned you", body: "in #general" });
    s.run({ type: "notification", title: "No body" });
    expect(s.notifications).toEqual([["Ada mentioned you", "in #general"], ["No body", undefined]]);
  });

  it("drops malformed timeline frames with a warning and no listener call", () => {
    const s = setup();
    s.run({ type: "message_updated", payload: { blocks: [] } });
    s.run({ type: "message", channelId: "c1" });
    expect(console.warn).toHaveBeenCalledWith("[WS] Ignoring malformed message_updated event", expect.any(Object));
    expect(s.timeline).toEqual([]);
    expect(s.emitted).toEqual([]);
  });
});
