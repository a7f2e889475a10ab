import { describe, expect, it } from "vitest";
import { applyCellInput, backspaceFocus, isComplete } from "./code-cells";

const cellsOf = (text: string) => text.split("").map((c) => (c === "_" ? "" : c));

describe("verification code cells", () => {
  // (cells before, cell index, arriving value) → (cells after, focused cell); null: refused, nothing changes.
  it.each([
    ["______", 0, "4", "4_____", 1],
    ["4_____", 1, "2", "42____", 2],
    ["12345_", 5, "6", "123456", 5],
    ["______", 2, "987654", "__9876", 5],
    ["______", 0, "123456", "123456", 5],
    ["______", 0, "12345678", "123456", 5],
    ["______", 1, "12", "_12___", 3],
    ["9_____", 0, "", "______", 0],
    ["123___", 1, "a", null, null],
    ["123___", 3, "4a", null, null],
    ["123___", 3, " ", null, null],
    ["123___", 3, "-1", null, null],
  ])("%s: %j into cell %i → %s, focus %s", (before, index, value, after, focus) => {
    const change = applyCellInput(cellsOf(before), index, value);
    if (after === null) expect(change).toBeNull();
    else expect(change).toEqual({ cells: cellsOf(after), focus });
  });

  it.each([
    ["12____", 2, 1],
    ["12____", 1, null],
    ["______", 0, null],
  ])("Backspace in %s at cell %i moves focus to %s", (cells, index, target) => {
    expect(backspaceFocus(cellsOf(cells), index)).toBe(target);
  });

  it("counts as complete only with six digits", () => {
    expect(isComplete(cellsOf("123456"))).toBe(true);
    expect(isComplete(cellsOf("12345_"))).toBe(false);
  });
});
