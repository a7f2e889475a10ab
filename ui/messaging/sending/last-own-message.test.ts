import { describe, expect, it } from "vitest";
import type { Message } from "../store";
import { lastEditableMessageId } from "./last-own-message";

const message = (id: string, extra: Partial<Message> = {}): Message => ({
  id, text: id, userId: "me", timestamp: 1, edited: false, deleted: false, attachments: [], isBot: false,
  botName: null, botAvatarUrl: null, reactions: [], threadCount: 0, threadParticipantIds: [], ...extra,
});

const timeline = (...messages: Message[]) =>
  [new Map(messages.map((m) => [m.id, m])), messages.map((m) => m.id)] as const;

describe("lastEditableMessageId", () => {
  it.each<[string, Message[], string | null]>([
    ["the newest own message", [message("1"), message("2"), message("3", { userId: "other" })], "2"],
    ["skips a pending message", [message("1"), message("temp-a", { _optimistic: true })], "1"],
    ["skips a failed message", [message("1"), message("temp-a", { _failed: true })], "1"],
    ["skips a deleted message", [message("1"), message("2", { deleted: true })], "1"],
    ["skips an app message with blocks", [message("1"), message("2", { isBot: true, blocks: [{ type: "divider" }] })], "1"],
    ["none of the user's", [message("1", { userId: "other" })], null],
    ["an empty timeline", [], null],
  ])("%s", (_name, messages, id) => {
    const [map, order] = timeline(...messages);
    expect(lastEditableMessageId(map, order, "me")).toBe(id);
  });

  it("finds nothing without a signed-in user", () => {
    const [map, order] = timeline(message("1"));
    expect(lastEditableMessageId(map, order, null)).toBeNull();
  });
});
