import { describe, expect, it } from "vitest";
import { matchJoinable, memberCountLabel, readJoinable } from "./joinable-channels";

const wire = (extra: Record<string, unknown>) => ({ id: 7, name: "town-hall", is_dm: false, is_public: true, created_at: "2024-01-01T00:00:00Z", ...extra });

describe("joinable channels", () => {
  it.each([
    ["a public channel, its id made text and the workspace filled in", [wire({ description: "  All hands ", member_count: 3 })], [["7", "o1", "All hands", 3]]],
    ["the answer's own workspace kept", [wire({ org_id: "o2" })], [["7", "o2", "", 0]]],
    ["a private channel dropped", [wire({ is_public: false })], []],
    ["a direct message dropped", [wire({ is_dm: true })], []],
    ["a record without id or name dropped", [wire({ id: null }), wire({ name: 5 }), "x", null], []],
    ["a negative or missing count read as 0", [wire({ member_count: -2 }), wire({ id: "8", member_count: "4" })], [["7", "o1", "", 0], ["8", "o1", "", 0]]],
  ])("reads %s", (_name, answer, expected) => {
    expect(readJoinable(answer, "o1").map((j) => [j.channel.id, j.channel.org_id, j.description, j.memberCount])).toEqual(expected);
  });

  it("reads nothing from an answer that is not a list", () => {
    expect(readJoinable({ channels: [] }, "o1")).toEqual([]);
  });

  const list = readJoinable(
    [wire({ id: 1, name: "town-hall", description: "Monthly all hands" }), wire({ id: 2, name: "design-crit" }), wire({ id: 3, name: "Random" })],
    "o1",
  );
  it.each([
    ["", ["1", "2", "3"]],
    ["  ", ["1", "2", "3"]],
    ["RAND", ["3"]],
    ["hands town", ["1"]],
    ["all design", []],
    ["crit", ["2"]],
  ])("matches %j", (query, ids) => {
    expect(matchJoinable(list, query).map((j) => j.channel.id)).toEqual(ids);
  });

  it.each([
    [0, "0 members"],
    [1, "1 member"],
    [12, "12 members"],
  ])("labels %i", (count, label) => {
    expect(memberCountLabel(count)).toBe(label);
  });
});
