import { describe, expect, it } from "vitest";
import {
  emptyThread,
  normaliseReply,
  optimisticAdded,
  pageLoaded,
  parentDeleted,
  replyConfirmed,
  replyDeleted,
  replyEdited,
  replyFailed,
  replyReceived,
  replySending,
  transcodeUpdated,
  type ThreadReply,
  type ThreadState,
} from "./thread-state";

const T0 = 1_700_000_000_000;

function reply(id: string, fields: Partial<ThreadReply> = {}): ThreadReply {
  return {
    id,
    parentMessageId: "10",
    text: `<p>${id}</p>`,
    userId: "u1",
    timestamp: T0,
    edited: false,
    deleted: false,
    attachments: [],
    reactions: [],
    author: null,
    ...fields,
  };
}

const pending = (id: string, fields: Partial<ThreadReply> = {}) => reply(id, { _optimistic: true, _attachmentIds: [], ...fields });

function thread(replies: ThreadReply[], fields: Partial<ThreadState> = {}): ThreadState {
  return { ...emptyThread("c1", "10"), replies, total: replies.filter((r) => !r._optimistic && !r._failed).length, ...fields };
}

const file = { id: "f1", key: "k", url: "http://cdn/k", name: "a.ogg", size: 3, contentType: "audio/ogg", bucket: "", uploadedBy: "u1", uploadedAt: null, transcodedUrl: null, transcodedContentType: null, transcodeStatus: "pending", transcodeError: null };

type Step = (state: ThreadState) => ThreadState;
const ids = (state: ThreadState) => state.replies.map((r) => `${r.id}${r._optimistic ? "*" : ""}${r._failed ? "!" : ""}`);

describe("a reply's own send: answer and echo in either order end as one reply", () => {
  const temp = pending("temp-thread-a", { text: "<p>hi</p>", timestamp: T0 });
  const echo = reply("55", { text: "<p>hi</p>", timestamp: T0 + 300 });
  it.each<[string, Step[], string[], number]>([
    ["answer, then echo", [(s) => replyConfirmed(s, temp.id, { id: "55", timestamp: T0 + 300 }), (s) => replyReceived(s, echo)], ["1", "55"], 2],
    ["echo, then answer", [(s) => replyReceived(s, echo), (s) => replyConfirmed(s, temp.id, { id: "55", timestamp: T0 + 300 })], ["1", "55"], 2],
    ["echo 20 s late still replaces it", [(s) => replyReceived(s, { ...echo, timestamp: T0 + 20_000 })], ["1", "55"], 2],
    ["echo exactly 30 s away still replaces it", [(s) => replyReceived(s, { ...echo, timestamp: T0 + 30_000 })], ["1", "55"], 2],
    ["echo 30.001 s away is another reply", [(s) => replyReceived(s, { ...echo, timestamp: T0 + 30_001 })], ["1", "temp-thread-a*", "55"], 2],
    ["another author's equal text is another reply", [(s) => replyReceived(s, { ...echo, userId: "u2" })], ["1", "temp-thread-a*", "55"], 2],
    ["failure marks it failed, retry sends it again", [(s) => replyFailed(s, temp.id, "offline"), (s) => replySending(s, temp.id)], ["1", "temp-thread-a*"], 1],
    ["a failure, then a retry that succeeds", [(s) => replyFailed(s, temp.id, "offline"), (s) => replySending(s, temp.id), (s) => replyConfirmed(s, temp.id, { id: "55", timestamp: T0 })], ["1", "55"], 2],
    ["a reply of another thread is not listed", [(s) => replyReceived(s, { ...echo, parentMessageId: "11" })], ["1", "temp-thread-a*"], 1],
  ])("%s", (_name, steps, expected, total) => {
    const end = steps.reduce((state, step) => step(state), optimisticAdded(thread([reply("1")]), temp));
    expect(ids(end)).toEqual(expected);
    expect(end.total).toBe(total);
  });

  it("keeps the sent attachments when the echo carries none, and the ids for a later retry", () => {
    const withFile = pending("temp-thread-b", { text: "", attachments: [file], _attachmentIds: ["f1"] });
    const end = replyReceived(thread([withFile]), reply("56", { text: "", timestamp: T0 + 1 }));
    expect(end.replies).toHaveLength(1);
    expect(end.replies[0]).toMatchObject({ id: "56", attachments: [{ id: "f1" }], _attachmentIds: ["f1"] });
    expect(end.replies[0]?._optimistic).toBeUndefined();
  });

  it("marks a failure with its text and clears it on retry", () => {
    const failed = replyFailed(thread([temp]), temp.id, "Failed to send thread reply");
    expect(failed.replies[0]).toMatchObject({ _failed: true, _optimistic: false, _error: "Failed to send thread reply" });
    const again = replySending(failed, temp.id).replies[0];
    expect(again).toMatchObject({ _optimistic: true });
    expect(again).not.toHaveProperty("_failed");
    expect(again).not.toHaveProperty("_error");
  });
});

describe("changes made elsewhere", () => {
  it.each<[string, Step, string[], string]>([
    ["an edit replaces the listed reply", (s) => replyEdited(s, reply("2", { text: "<p>better</p>", edited: true })), ["1", "2"], "<p>better</p>"],
    ["an edit of an unlisted reply changes nothing", (s) => replyEdited(s, reply("9", { text: "<p>x</p>" })), ["1", "2"], "<p>2</p>"],
    ["a deletion removes the reply", (s) => replyDeleted(s, "2"), ["1"], "<p>1</p>"],
    ["a deletion of an unlisted reply changes nothing", (s) => replyDeleted(s, "9"), ["1", "2"], "<p>2</p>"],
  ])("%s", (_name, step, expected, lastText) => {
    const end = step(thread([reply("1"), reply("2")]));
    expect(ids(end)).toEqual(expected);
    expect(end.replies.at(-1)?.text).toBe(lastText);
  });

  it("the parent's deletion empties the thread and closes it for replies", () => {
    const end = parentDeleted(thread([reply("1"), pending("temp-thread-x")], { hasMore: true }));
    expect(end).toMatchObject({ replies: [], total: 0, hasMore: false, parentDeleted: true });
  });

  it.each<[string, { threadReplyIds: string[]; parentMessageIds: string[] }, string[]]>([
    ["named reply", { threadReplyIds: ["2"], parentMessageIds: [] }, ["pending", "done"]],
    ["every reply with the file when none is named", { threadReplyIds: [], parentMessageIds: ["10"] }, ["done", "done"]],
    ["another parent's update", { threadReplyIds: [], parentMessageIds: ["11"] }, ["pending", "pending"]],
  ])("transcode update: %s", (_name, target, statuses) => {
    const end = transcodeUpdated(thread([reply("1", { attachments: [file] }), reply("2", { attachments: [file] })]), {
      attachmentId: "f1",
      fields: { transcodeStatus: "done", transcodedUrl: "http://cdn/k.mp3" },
      ...target,
    });
    expect(end.replies.map((r) => r.attachments[0]?.transcodeStatus)).toEqual(statuses);
  });
});

describe("pages", () => {
  it.each<[string, ThreadState, boolean, string[], number]>([
    ["the first page fills an empty thread", thread([], { loading: true }), false, ["3", "4"], 7],
    ["a refetch keeps a reply still sending and one that arrived after the page was cut", thread([reply("3"), reply("5", { timestamp: T0 + 9 }), pending("temp-thread-q", { timestamp: T0 + 10 })], { hasMore: true }), false, ["3", "4", "5", "temp-thread-q*"], 7],
    ["a refetch that reaches back to the held replies keeps the older ones paged in before", thread([reply("1", { timestamp: T0 + 1 }), reply("2", { timestamp: T0 + 2 }), reply("3", { timestamp: T0 + 3 })], { hasMore: true }), false, ["1", "2", "3", "4"], 7],
    ["an older page goes in front without doubles", thread([reply("4", { timestamp: T0 + 4 }), reply("5", { timestamp: T0 + 5 })]), true, ["3", "4", "5"], 7],
  ])("%s", (_name, start, older, expected, total) => {
    const end = pageLoaded(start, { replies: [reply("3", { timestamp: T0 + 3 }), reply("4", { timestamp: T0 + 4 })], hasMore: true, total: 7 }, older);
    expect(ids(end)).toEqual(expected);
    expect(end.total).toBe(total);
    expect(end.hasMore).toBe(true);
    expect(end.loading).toBe(false);
  });
});

describe("normaliseReply", () => {
  it.each<[string, unknown, Partial<ThreadReply> | null]>([
    ["numeric ids and a text timestamp", { id: 7, parent_message_id: 3, user_id: "u", text: "<p>a</p>", timestamp: "1700" }, { id: "7", parentMessageId: "3", userId: "u", timestamp: 1700, edited: false, deleted: false, author: null }],
    ["author record and reactions", { id: "7", parent_message_id: "3", user_id: "u", author: { fullName: "Ann Lee", firstName: "Ann", lastName: "Lee" }, reactions: [{ emoji: "👍", count: 2, userIds: ["me", "x"] }] }, { author: { fullName: "Ann Lee", firstName: "Ann", lastName: "Lee" }, reactions: [{ emoji: "👍", count: 2, userIds: ["me", "x"], hasCurrentUser: true }] }],
    ["no parent", { id: 7, user_id: "u" }, null],
    ["no id", { parent_message_id: 3 }, null],
    ["not a record", "reply", null],
  ])("%s", (_name, wire, expected) => {
    const got = normaliseReply(wire, "me", "http://cdn");
    if (expected === null) expect(got).toBeNull();
    else expect(got).toMatchObject(expected);
  });
});
