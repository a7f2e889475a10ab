import { describe, expect, it } from "vitest";
import { headerMemberGroup, memberDisplayName, memberInitials } from "./header-members";

describe("memberDisplayName", () => {
  it.each([
    [{ id: "1", first_name: "Ada", last_name: "Lovelace", email: "ada@x.dev" }, "Ada Lovelace"],
    [{ id: "1", first_name: " Ada ", last_name: "", email: "ada@x.dev" }, "Ada"],
    [{ id: "1", first_name: "", last_name: "", email: "ada@x.dev" }, "ada"],
    [{ id: "1", email: "@x.dev" }, "@x.dev"],
    [{ id: "1", first_name: 7, email: "bob@x.dev" }, "bob"],
  ])("names %j as %s", (member, name) => {
    expect(memberDisplayName(member)).toBe(name);
  });
});

describe("memberInitials", () => {
  it.each([
    ["Ada Lovelace", "AL"],
    ["ada byron lovelace", "AB"],
    ["sam", "SA"],
    ["x", "X"],
    ["  ", ""],
  ])("%s gives %s", (name, initials) => {
    expect(memberInitials(name)).toBe(initials);
  });
});

describe("headerMemberGroup", () => {
  const members = (n: number) => Array.from({ length: n }, (_, i) => ({ id: `u${i}`, first_name: `Name${i}`, last_name: "X" }));

  it.each([
    [1, 1, 0, "1 member", null],
    [2, 2, 0, "2 members", null],
    [5, 5, 0, "5 members", null],
    [6, 5, 1, "6 members", "1 more member"],
    [12, 5, 7, "12 members", "7 more members"],
  ])("%i members show %i avatars and %i more", (total, shown, extra, title, extraTitle) => {
    const group = headerMemberGroup(members(total));
    expect(group.shown.map((m) => m.id)).toEqual(members(total).slice(0, shown).map((m) => m.id));
    expect(group.extra).toBe(extra);
    expect(group.title).toBe(title);
    expect(group.extraTitle).toBe(extraTitle);
  });

  it("keeps the order of the member list", () => {
    const group = headerMemberGroup([{ id: "b", email: "bea@x.dev" }, { id: "a", first_name: "Al", last_name: "Bo" }]);
    expect(group.shown).toEqual([
      { id: "b", name: "bea", initials: "BE" },
      { id: "a", name: "Al Bo", initials: "AB" },
    ]);
  });
});
