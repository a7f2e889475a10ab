import { describe, expect, it } from "vitest";
import { membersWithPresence, presenceDot, shownPresence } from "./presence-model";

describe("shown presence", () => {
  it.each([
    [{ u1: "online" }, { presence: "offline" }, "online"],
    [{}, { presence: "away" }, "away"],
    [{}, { presence: "busy" }, "unknown"],
    [{}, null, "unknown"],
    [{ u1: "busy" }, { presence: "online" }, "unknown"],
  ] as const)("map %o and record %o show %s", (map, member, shown) => {
    expect(shownPresence("u1", map as Record<string, never>, member)).toBe(shown);
  });

  it.each([
    ["online", "online"],
    ["away", "away"],
    ["offline", "ring"],
    ["unknown", "ring"],
  ] as const)("%s draws the dot %s", (presence, dot) => {
    expect(presenceDot(presence)).toBe(dot);
  });

  it("lists members only, never people the map knows who are not members", () => {
    const shown = membersWithPresence([{ id: "u1", presence: "unknown" }], { u1: "away", stranger: "online" });
    expect(shown).toEqual([{ id: "u1", presence: "away" }]);
  });

  it("does not read presence from the object prototype", () => {
    expect(shownPresence("constructor", {}, { presence: "away" })).toBe("away");
  });
});
