import { describe, expect, it } from "vitest";
import type { TimelineEvent } from "../../shared/wire";
import { batchReactionEvents } from "./reaction-batching";

const reaction = (messageId: string, count: number): TimelineEvent => ({
  type: "reaction-toggled",
  channelId: "c1",
  messageId,
  reactions: [{ emoji: "👍", count, userIds: Array.from({ length: count }, (_, i) => `u${i}`) }],
});
const describeEvent = (event: TimelineEvent) => (event.type === "reaction-toggled" ? `${event.messageId}:${event.reactions[0]?.count}` : event.type);

function setup() {
  const applied: string[] = [];
  let frame: (() => void) | null = null;
  const sink = batchReactionEvents({ apply: (event) => applied.push(describeEvent(event)) }, (run) => (frame = run));
  return { applied, sink, runFrame: () => frame?.() };
}

describe("reaction events once per frame", () => {
  it("applies only the newest list per message, at the frame", () => {
    const { applied, sink, runFrame } = setup();
    sink.apply(reaction("1", 1));
    sink.apply(reaction("2", 1));
    sink.apply(reaction("1", 2));
    expect(applied).toEqual([]);
    runFrame();
    expect(applied).toEqual(["2:1", "1:2"]);
    runFrame();
    expect(applied).toHaveLength(2);
  });

  it("another event applies the waiting reactions first, so the order holds", () => {
    const { applied, sink, runFrame } = setup();
    sink.apply(reaction("1", 1));
    sink.apply({ type: "message-deleted", channelId: "c1", messageId: "1" });
    expect(applied).toEqual(["1:1", "message-deleted"]);
    runFrame();
    expect(applied).toHaveLength(2);
  });
});
