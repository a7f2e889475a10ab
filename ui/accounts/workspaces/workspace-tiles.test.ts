import { describe, expect, it } from "vitest";
import { WORKSPACE_TILE_PALETTE, workspaceInitials, workspaceTileColour } from "./workspace-tiles";

describe("workspace tiles", () => {
  it.each([
    ["Orbisk", "OR"],
    ["  orbisk demo  ", "OD"],
    ["orbisk  demo", "OD"],
    ["acme corp labs", "AC"],
    ["x", "X"],
  ])("%j has initials %s", (name, initials) => {
    expect(workspaceInitials(name)).toBe(initials);
  });

  it("colours tiles by position and wraps after five", () => {
    const colours = [0, 1, 2, 3, 4, 5].map((position) => workspaceTileColour(position, `id-${position}`).background);
    expect(colours).toEqual(["#040404", "#5c5c5c", "#3d5cc4", "#1e9e63", "#f6641f", "#040404"]);
  });

  it("hashes the id of a workspace missing from the list with h = h * 31 + code unit mod 2^32", () => {
    // "ab": 97 * 31 + 98 = 3105, 3105 % 5 = 0; a long id exercises the 32-bit wrap.
    expect(workspaceTileColour(null, "ab")).toEqual(WORKSPACE_TILE_PALETTE[0]);
    let h = 0;
    const id = "a-very-long-workspace-identifier-0123456789";
    for (const ch of id) h = Number((BigInt(h) * 31n + BigInt(ch.charCodeAt(0))) % 2n ** 32n);
    expect(workspaceTileColour(null, id)).toEqual(WORKSPACE_TILE_PALETTE[h % 5]);
    expect(workspaceTileColour(null, "", "")).toEqual(workspaceTileColour(null, "organization"));
  });
});
