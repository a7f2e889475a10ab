import { describe, expect, it } from "vitest";
import { fuzzyScore, isSwitcherShortcut, rankEntries, type SwitcherEntry } from "./switcher-model";

const entry = (label: string, unread = 0, aliases?: string[]): SwitcherEntry => ({ id: label, kind: "channel", label, unread, aliases });

describe("fuzzy matching", () => {
  it.each([
    ["gen", "general", true],
    ["gnrl", "general", true],
    ["GEN", "general", true],
    ["lareneg", "general", false],
    ["x", "general", false],
    ["", "anything", true],
  ])("%s matches %s: %s", (query, target, matches) => {
    expect(fuzzyScore(query, target) !== null).toBe(matches);
  });

  it("scores a prefix above a scattered match", () => {
    expect(fuzzyScore("de", "design") as number).toBeGreaterThan(fuzzyScore("de", "random-dev-ops") as number);
  });
});

describe("ranking", () => {
  const entries = [entry("random"), entry("design", 0), entry("dev-ops", 2), entry("general", 5), entry("Sam Rivera", 0, ["sam@orbisk.app"])];

  it("puts unread ones first, then better matches, and drops non-matches", () => {
    expect(rankEntries("de", entries).map((e) => e.label)).toEqual(["dev-ops", "design"]);
  });

  it("lists everything for an empty query, unread first, else in the given order", () => {
    expect(rankEntries("", entries).map((e) => e.label)).toEqual(["dev-ops", "general", "random", "design", "Sam Rivera"]);
  });

  it("matches aliases such as an e-mail", () => {
    expect(rankEntries("orbisk.app", entries).map((e) => e.label)).toEqual(["Sam Rivera"]);
  });
});

describe("shortcut", () => {
  const key = (mods: Partial<KeyboardEvent>) => ({ key: "k", ctrlKey: false, metaKey: false, altKey: false, shiftKey: false, ...mods });
  it.each([
    [key({ ctrlKey: true }), false, true],
    [key({ metaKey: true }), false, false],
    [key({ metaKey: true }), true, true],
    [key({ ctrlKey: true }), true, false],
    [key({ ctrlKey: true, shiftKey: true }), false, false],
    [{ ...key({ ctrlKey: true }), key: "K" }, false, true],
  ])("%o on mac=%s opens: %s", (event, mac, opens) => {
    expect(isSwitcherShortcut(event, mac)).toBe(opens);
  });
});
