import { describe, expect, it } from "vitest";
import { pinFromFrame, pinsButtonTitle, readPins, withoutMessage, withPin, type Pin } from "./pins-model";

const pin = (id: string, messageId: string): Pin => ({
  id,
  message_id: messageId,
  pinned_by: "u1",
  pinned_at: 5,
  message_text: null,
  message_deleted: null,
  message_user_id: null,
});

describe("pins of the open channel", () => {
  it("reads the service's pins with ids as text and skips records without a message", () => {
    const pins = readPins({
      pins: [
        { id: 3, message_id: 42, pinned_by: "u1", pinned_at: 1000, message_text: "<p>hi</p>", message_deleted: false, message_user_id: "u2" },
        { id: 4 },
        "junk",
      ],
    });
    expect(pins).toEqual([{ id: "3", message_id: "42", pinned_by: "u1", pinned_at: 1000, message_text: "<p>hi</p>", message_deleted: false, message_user_id: "u2" }]);
    expect(readPins({})).toEqual([]);
  });

  it("a message-pinned frame becomes a pin without text; one without a message id none", () => {
    expect(pinFromFrame({ type: "message-pinned", channelId: "c", pin: { id: 9, messageId: 42, pinnedBy: "u1", pinnedAt: 5 } })).toEqual({ ...pin("9", "42") });
    expect(pinFromFrame({ type: "message-pinned", channelId: "c", pin: { id: 9 } })).toBeNull();
  });

  it.each<[string, Pin[], Pin, Pin[]]>([
    ["goes first", [pin("1", "10")], pin("2", "20"), [pin("2", "20"), pin("1", "10")]],
    ["the same event again lists it once", [pin("2", "20")], pin("2", "20"), [pin("2", "20")]],
  ])("a new pin %s", (_name, pins, added, expected) => {
    expect(withPin(pins, added)).toEqual(expected);
  });

  it("unpinning a message removes every pin of it", () => {
    expect(withoutMessage([pin("1", "10"), pin("2", "20"), pin("3", "10")], "10")).toEqual([pin("2", "20")]);
  });

  it.each([
    [0, "No pinned messages"],
    [1, "1 pinned message"],
    [3, "3 pinned messages"],
  ])("the button's title for %d pins is %s", (count, title) => {
    expect(pinsButtonTitle(count)).toBe(title);
  });
});
