import { describe, expect, it } from "vitest";
import { appInitials, appName, avatarColors, personInitials, personName, userIdHash } from "./authors";

describe("avatar colours", () => {
  it.each([
    ["", 0],
    ["a", 97],
    ["ab", 97 * 31 + 98],
    // Wraps to an unsigned 32-bit value instead of overflowing.
    ["zzzzzzzzzzzz", [..."zzzzzzzzzzzz"].reduce((h, c) => (h * 31 + c.charCodeAt(0)) % 2 ** 32, 0)],
  ])("hash of %j", (id, hash) => {
    expect(userIdHash(id)).toBe(hash);
  });

  it.each([
    ["a", "#3d5cc4"], // 97 mod 6 = 1
    ["b", "#8a8a8a"], // 98 mod 6 = 2
    ["ab", "#5c5c5c"], // 3105 mod 6 = 3
    ["f", "#2b2b2b"], // 102 mod 6 = 0
  ])("user %j gets %s on white", (id, background) => {
    expect(avatarColors(id, "someone-else")).toEqual({ background, text: "#fff" });
  });

  it("the signed-in user has their own colours", () => {
    expect(avatarColors("me", "me")).toEqual({ background: "#3f3f46", text: "#fff" });
  });

  it.each([[null], [undefined], [""]])("with no signed-in user (%j) everyone gets their palette colour", (currentUserId) => {
    expect(avatarColors("a", currentUserId)).toEqual({ background: "#3d5cc4", text: "#fff" });
    expect(avatarColors("", currentUserId)).toEqual({ background: "#2b2b2b", text: "#fff" });
  });

});

describe("names and initials", () => {
  it.each([
    ["signed-in user", "me", "me", { fullName: "Me Myself" }, "You"],
    ["looked-up name", "u-123456789", "me", { fullName: "Jane Doe" }, "Jane Doe"],
    ["lookup failed", "u-123456789", "me", undefined, "u-123456"],
    ["blank name", "u-123456789", "me", { fullName: "  " }, "u-123456"],
    ["no user id", "", "me", undefined, "Unknown User"],
  ])("name: %s", (_case, userId, currentUserId, user, name) => {
    expect(personName(userId, currentUserId, user)).toBe(name);
  });

  it.each([
    ["first and last", "u1", { firstName: "jane", lastName: "doe" }, "JD"],
    ["first only", "u1", { firstName: "jane", lastName: "" }, "JA"],
    ["nothing looked up", "xy-1", undefined, "XY"],
    ["no user id", "", undefined, "UN"],
  ])("initials: %s", (_case, userId, user, initials) => {
    expect(personInitials(userId, user)).toBe(initials);
  });

  it.each([
    ["GitHub Actions", "GitHub Actions", "GA"],
    ["vercel", "vercel", "V"],
    [null, "App", "AP"],
    ["  ", "App", "AP"],
  ])("app %j", (botName, name, initials) => {
    expect(appName(botName)).toBe(name);
    expect(appInitials(botName)).toBe(initials);
  });
});
