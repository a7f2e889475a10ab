import { describe, expect, it } from "vitest";
import {
  localTimeIn,
  memberSince,
  profileBadges,
  profileDisplayName,
  profileInitials,
  readProfile,
  relativeLastSeen,
  zoneLongName,
  type UserProfile,
} from "./profile-model";

const NOW = Date.UTC(2026, 11, 16, 15, 7, 0);
const MIN = 60_000;
const HOUR = 60 * MIN;
const DAY = 24 * HOUR;

const profile = (patch: Partial<UserProfile> = {}): UserProfile => ({
  id: "u2",
  firstName: "Sam",
  lastName: "Rivera",
  fullName: "Sam Rivera",
  email: "sam@orbisk.dev",
  createdAt: "2026-03-04T10:00:00Z",
  timezone: "Europe/Berlin",
  lastSeenAt: NOW - 3 * HOUR,
  workspaceStatus: { statusText: null, statusEmoji: null, pauseNotifications: false },
  ...patch,
});

describe("relative last-seen time", () => {
  it.each([
    [0, "Just now"],
    [59_999, "Just now"],
    [MIN, "1m ago"],
    [59 * MIN, "59m ago"],
    [3 * HOUR, "3h ago"],
    [DAY, "1d ago"],
    [7 * DAY + 23 * HOUR, "7d ago"],
    [8 * DAY, "Dec 8"],
    [10 * DAY, "Dec 6"],
  ])("%i ms ago reads %s", (ago, expected) => {
    expect(relativeLastSeen(NOW - ago, NOW)).toBe(expected);
  });
});

describe("zone texts", () => {
  it.each([
    ["Europe/Berlin", "4:07 PM", "Central European Standard Time"],
    ["America/New_York", "10:07 AM", "Eastern Standard Time"],
    ["Mars/Olympus_Mons", "Unknown", "Mars/Olympus_Mons"],
  ])("%s shows local time %s and zone name %s", (zone, time, name) => {
    expect(localTimeIn(zone, NOW)).toBe(time);
    expect(zoneLongName(zone, NOW)).toBe(name);
  });
});

describe("names and initials", () => {
  it.each([
    [{ firstName: "sam", lastName: "rivera", email: "s@x" }, "SR"],
    [{ firstName: "", lastName: "", email: "zoe@x" }, "Z"],
    [{ firstName: "", lastName: "", email: "" }, "?"],
  ])("initials of %o are %s", (input, expected) => {
    expect(profileInitials(input)).toBe(expected);
  });

  it.each([
    [profile(), "Sam Rivera"],
    [profile({ fullName: " " }), "sam@orbisk.dev"],
    [null, "Unknown User"],
  ])("display name of %#", (input, expected) => {
    expect(profileDisplayName(input)).toBe(expected);
  });
});

describe("badges", () => {
  it("shows You, the activity and the local time, in that order", () => {
    expect(profileBadges(profile(), true, NOW)).toEqual(["You", "Active 3h ago", "4:07 PM"]);
  });

  it("shows the short date for someone last seen ten days ago and nothing for missing fields", () => {
    expect(profileBadges(profile({ lastSeenAt: NOW - 10 * DAY, timezone: null }), false, NOW)).toEqual(["Active Dec 6"]);
  });
});

describe("reading the answer", () => {
  it("reads the record and its status", () => {
    const read = readProfile({
      user: {
        id: 7,
        firstName: "Sam",
        lastName: "Rivera",
        fullName: "Sam Rivera",
        email: "sam@orbisk.dev",
        createdAt: "2026-03-04T10:00:00Z",
        timezone: "Europe/Berlin",
        lastSeenAt: 123,
        workspaceStatus: { statusText: "Heads down", statusEmoji: "🎧", pauseNotifications: true },
      },
    });
    expect(read).toMatchObject({ id: "7", lastSeenAt: 123, workspaceStatus: { statusText: "Heads down", statusEmoji: "🎧", pauseNotifications: true } });
    expect(memberSince(read?.createdAt ?? "")).toBe("March 4, 2026");
  });

  it.each([[null], [{}], [{ user: { firstName: "no id" } }], [{ user: "x" }]])("has no profile in %o", (answer) => {
    expect(readProfile(answer)).toBeNull();
  });

  it("keeps absent optional fields absent", () => {
    expect(readProfile({ user: { id: "u1", lastSeenAt: "yesterday", timezone: "" } })).toMatchObject({ lastSeenAt: null, timezone: null, createdAt: null });
  });
});
