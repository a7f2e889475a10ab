import { describe, expect, it } from "vitest";
import { entryBody, homeTimeLabel, readHomeBookmarks, readHomePins } from "./home-records";

const JUNE_17 = new Date(2026, 5, 17, 15, 4).getTime();
const label = new Date(JUNE_17).toLocaleString("en-US", { month: "short", day: "numeric", hour: "numeric", minute: "2-digit" });

describe("homeTimeLabel", () => {
  it.each([
    ["missing", undefined, "N/A"],
    ["null", null, "N/A"],
    ["milliseconds", JUNE_17, label],
    ["seconds", JUNE_17 / 1000, label],
    ["milliseconds as text", String(JUNE_17), label],
    ["seconds as text", String(JUNE_17 / 1000), label],
    ["a word", "soon", "Invalid date"],
    ["an object", {}, "Invalid date"],
    ["out of range", 9e18, "Invalid date"],
  ])("%s gives the right label", (_case, value, expected) => {
    expect(homeTimeLabel(value)).toBe(expected);
  });

  it("reads as US English short month, day, hour and minute", () => {
    expect(label).toMatch(/^Jun 17, 3:04\s?PM$/);
  });
});

describe("reading the lists", () => {
  it("reads pins and bookmarks with their own id and time keys, dropping broken entries", () => {
    const pins = readHomePins({
      pins: [
        { pin_id: 4, channel_id: "c1", channel_name: "general", message_id: 12, message_text: "<p>hi</p>", message_deleted: false, pinned_at: JUNE_17 },
        { pin_id: 5, channel_id: "c1" },
        "junk",
      ],
    });
    expect(pins).toEqual([{ id: "4", channelId: "c1", channelName: "general", messageId: "12", markedAt: JUNE_17, messageDeleted: false, messageText: "<p>hi</p>" }]);
    const bookmarks = readHomeBookmarks({ bookmarks: [{ bookmark_id: "b1", channel_id: "c2", message_id: "7", created_at: 1, message_deleted: true }] });
    expect(bookmarks).toEqual([{ id: "b1", channelId: "c2", channelName: "", messageId: "7", markedAt: 1, messageDeleted: true, messageText: "" }]);
    expect(readHomePins({})).toEqual([]);
    expect(readHomeBookmarks({ bookmarks: "no" })).toEqual([]);
  });

  it.each([
    [{ messageDeleted: true, messageText: "<p>old</p>" }, { kind: "deleted" }],
    [{ messageDeleted: false, messageText: "<p>kept</p>" }, { kind: "text", html: "<p>kept</p>" }],
    [{ messageDeleted: false, messageText: "  " }, { kind: "unavailable" }],
  ])("shows %j as %j", (entry, body) => {
    expect(entryBody(entry)).toEqual(body);
  });
});
