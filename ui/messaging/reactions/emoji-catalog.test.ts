import { describe, expect, it } from "vitest";
import emojiData from "@emoji-mart/data/sets/15/native.json";
import { readCatalog, readRecent, recentOrDefault, searchEmojis, withRecent, DEFAULT_RECENT } from "./emoji-catalog";

const catalog = readCatalog(emojiData);

describe("the emoji catalog", () => {
  it("reads every category of the bundled data with default-tone emojis", () => {
    expect(catalog.categories.map((category) => category.id)).toEqual(["people", "nature", "foods", "activity", "places", "objects", "symbols", "flags"]);
    expect(catalog.byNative.get("👍")?.name).toBe("thumbs up");
    expect(catalog.byNative.has("👍🏽")).toBe(false);
    expect(catalog.byNative.size).toBeGreaterThan(1800);
  });

  it.each([[null], [42], [{ categories: "x", emojis: {} }], [{ categories: [{ id: "a", emojis: ["x"] }], emojis: { x: { skins: [] } } }]])(
    "reads nothing from malformed data %j",
    (data) => {
      expect(readCatalog(data).categories).toEqual([]);
    },
  );

  it.each<[string, readonly string[], string[]]>([
    ["thumbs", [], ["👍", "👎"]],
    ["THUMBS up", [], ["👍"]],
    ["party", [], ["🥳", "🎉"]],
    ["red heart", [], ["❤️"]],
    ["rocket", [], ["🚀"]],
    ["thumbs", ["👎"], ["👎", "👍"]],
  ])("finds %s (recent %j) with the expected first results", (query, recent, first) => {
    expect(searchEmojis(catalog, query, recent).slice(0, first.length).map((entry) => entry.native)).toEqual(first);
  });

  it.each([[""], ["   "], ["zzzzqqq"]])("finds nothing for %j", (query) => {
    expect(searchEmojis(catalog, query, [])).toEqual([]);
  });
});

describe("recently used emojis", () => {
  it.each<[string[], string, string[]]>([
    [[], "🎉", ["🎉"]],
    [["👍", "🎉"], "🎉", ["🎉", "👍"]],
    [["👍", "🎉"], "🚀", ["🚀", "👍", "🎉"]],
  ])("%j after using %s is %j", (recent, emoji, expected) => {
    expect(withRecent(recent, emoji)).toEqual(expected);
  });

  it("keeps at most the limit", () => {
    expect(withRecent(["a", "b", "c"], "d", 3)).toEqual(["d", "a", "b"]);
  });

  it("fills up with the defaults and puts the user's own first", () => {
    expect(recentOrDefault([])).toEqual([...DEFAULT_RECENT]);
    expect(recentOrDefault(["🚀", "🦄"]).slice(0, 4)).toEqual(["🚀", "🦄", "👍", "❤️"]);
    expect(recentOrDefault(["🚀", "🦄"])).toHaveLength(DEFAULT_RECENT.length);
  });

  it.each<[string | null, string[]]>([
    [null, []],
    ["not json", []],
    ['{"a":1}', []],
    ['["👍", 3, "", "🎉"]', ["👍", "🎉"]],
  ])("reads the stored %j as %j", (stored, expected) => {
    expect(readRecent(stored)).toEqual(expected);
  });
});
