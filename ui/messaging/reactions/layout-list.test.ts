import { describe, expect, it } from "vitest";
import type { Message } from "../store";
import { layoutList, layoutListKeeper } from "./layout-list";

const message = (id: string, fields: Partial<Message> = {}): Message => ({
  id,
  text: `<p>${id}</p>`,
  userId: "u1",
  timestamp: Number(id),
  edited: false,
  deleted: false,
  attachments: [],
  isBot: false,
  botName: null,
  botAvatarUrl: null,
  reactions: [],
  threadCount: 0,
  threadParticipantIds: [],
  ...fields,
});

describe("the layout list", () => {
  const base = [message("1"), message("2")];

  const [one, two] = base as [Message, Message];
  // Store changes copy a record and replace some fields; the others keep their values.
  it.each<[string, boolean, Message[]]>([
    ["same records", true, base],
    ["a reaction changed", true, [one, { ...two, reactions: [{ emoji: "👍", count: 1, userIds: ["u2"], hasCurrentUser: false }] }]],
    ["a thread count changed", true, [{ ...one, threadCount: 2, threadParticipantIds: ["u2"] }, two]],
    ["a text changed", false, [one, { ...two, text: "<p>edited</p>", edited: true }]],
    ["a message was deleted", false, [one, { ...two, deleted: true }]],
    ["a message arrived", false, [...base, message("3")]],
    ["another message in its place", false, [one, message("3")]],
    ["an optimistic mark", false, [one, { ...two, _failed: true }]],
  ])("%s: previous list kept = %s", (_name, kept, next) => {
    expect(layoutList(base, next) === base).toBe(kept);
  });

  it("a keeper compares with the list it answered last", () => {
    const keep = layoutListKeeper();
    const first = keep(base);
    expect(keep([...base])).toBe(first);
    const grown = [...base, message("3")];
    expect(keep(grown)).toBe(grown);
  });
});
