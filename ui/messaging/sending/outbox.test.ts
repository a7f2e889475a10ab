import { describe, expect, it } from "vitest";
import { OrbiskApiError } from "../../service/errors";
import { Outbox, type OutgoingMessage } from "./outbox";

/** An outbox whose posts are settled by the test, recording what happened in order. */
function harness() {
  const pending: { item: OutgoingMessage; resolve: (v: string) => void; reject: (e: unknown) => void }[] = [];
  const log: string[] = [];
  const env = { online: true, user: "me" as string | null };
  const outbox = new Outbox<string>({
    post: (item) => new Promise((resolve, reject) => pending.push({ item, resolve, reject })),
    isOnline: () => env.online,
    currentUserId: () => env.user,
    onSending: (item) => log.push(`sending ${item.tempId}`),
    onConfirmed: (item, answer) => log.push(`confirmed ${item.tempId} as ${answer}`),
    onFailed: (item, error) => log.push(`failed ${item.tempId}: ${(error as Error).message}`),
    onHeld: (item) => log.push(`held ${item.tempId}`),
  });
  const item = (tempId: string, userId = "me"): OutgoingMessage => ({ tempId, channelId: "c1", userId, text: tempId });
  const settle = async () => {
    for (let i = 0; i < 5; i += 1) await Promise.resolve();
  };
  return { outbox, pending, log, env, item, settle };
}

describe("Outbox", () => {
  it("posts one message at a time, in the order written", async () => {
    const h = harness();
    h.outbox.enqueue(h.item("a"));
    h.outbox.enqueue(h.item("b"));
    h.outbox.enqueue(h.item("a"));
    await h.settle();
    expect(h.pending.map((p) => p.item.tempId)).toEqual(["a"]);
    h.pending.shift()?.resolve("1");
    await h.settle();
    expect(h.pending.map((p) => p.item.tempId)).toEqual(["b"]);
    h.pending.shift()?.resolve("2");
    await h.settle();
    expect(h.log).toEqual(["sending a", "confirmed a as 1", "sending b", "confirmed b as 2"]);
    expect(h.outbox.size).toBe(0);
  });

  it("keeps messages written offline and sends each exactly once when resumed", async () => {
    const h = harness();
    h.env.online = false;
    for (const id of ["a", "b", "c"]) h.outbox.enqueue(h.item(id));
    await h.settle();
    expect(h.pending).toHaveLength(0);
    h.env.online = true;
    const first = h.outbox.resume();
    const second = h.outbox.resume();
    for (const answer of ["1", "2", "3"]) {
      await h.settle();
      expect(h.pending).toHaveLength(1);
      h.pending.shift()?.resolve(answer);
    }
    await Promise.all([first, second]);
    expect(h.log.filter((line) => line.startsWith("confirmed"))).toEqual(["confirmed a as 1", "confirmed b as 2", "confirmed c as 3"]);
  });

  it("holds a message whose request died with the network, at the head of the queue", async () => {
    const h = harness();
    h.outbox.enqueue(h.item("a"));
    h.outbox.enqueue(h.item("b"));
    await h.settle();
    h.env.online = false;
    h.pending.shift()?.reject(new TypeError("Failed to fetch"));
    await h.settle();
    expect(h.log).toEqual(["sending a", "held a"]);
    expect(h.outbox.pendingIds).toEqual(["a", "b"]);
    h.env.online = true;
    void h.outbox.resume();
    await h.settle();
    expect(h.pending.map((p) => p.item.tempId)).toEqual(["a"]);
  });

  it.each([
    ["an answer of the service while offline", false, new OrbiskApiError("Message is too long", 400)],
    ["a network failure while online", true, new TypeError("Failed to fetch")],
  ])("marks the message failed after %s and moves on", async (_name, onlineAfter, error) => {
    const h = harness();
    h.outbox.enqueue(h.item("a"));
    h.outbox.enqueue(h.item("b"));
    await h.settle();
    h.env.online = onlineAfter;
    h.pending.shift()?.reject(error);
    await h.settle();
    expect(h.log[1]).toBe(`failed a: ${error.message}`);
    expect(h.outbox.pendingIds).toEqual(["b"]);
  });

  it("drops a message of another user instead of posting it under the new session", async () => {
    const h = harness();
    h.env.online = false;
    h.outbox.enqueue(h.item("a"));
    h.outbox.enqueue(h.item("b"));
    h.env.user = "someone-else";
    h.env.online = true;
    await h.outbox.resume();
    expect(h.pending).toHaveLength(0);
    expect(h.outbox.size).toBe(0);
  });

  it("forgets waiting messages when cleared", async () => {
    const h = harness();
    h.env.online = false;
    h.outbox.enqueue(h.item("a"));
    h.outbox.clear();
    h.env.online = true;
    await h.outbox.resume();
    expect(h.pending).toHaveLength(0);
  });
});
