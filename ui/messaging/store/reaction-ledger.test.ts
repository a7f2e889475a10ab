import { describe, expect, it } from "vitest";
import { applyReactionChange, reactionOpFor, ReactionLedger, type ReactionOp } from "./reaction-ledger";
import type { Reaction } from "./types";

const ME = "me";
/** A reaction as the signed-in user "me" sees it. */
const r = (emoji: string, ...userIds: string[]): Reaction => ({
  emoji,
  count: userIds.length,
  userIds,
  hasCurrentUser: userIds.includes(ME),
});

describe("applyReactionChange", () => {
  it.each<[string, Reaction[], string, ReactionOp, Reaction[]]>([
    ["adds a new emoji at the end", [r("👍", "ann")], "🎉", "add", [r("👍", "ann"), r("🎉", ME)]],
    ["joins others on a held emoji", [r("👍", "ann")], "👍", "add", [r("👍", "ann", ME)]],
    ["adds nothing when the user is in already", [r("👍", ME)], "👍", "add", [r("👍", ME)]],
    ["removes the chip when the user was the last", [r("👍", ME), r("🎉", "ann")], "👍", "remove", [r("🎉", "ann")]],
    ["leaves the others on removal", [r("👍", "ann", ME)], "👍", "remove", [r("👍", "ann")]],
    ["removes nothing when the user is not in", [r("👍", "ann")], "👍", "remove", [r("👍", "ann")]],
    ["removes nothing for an emoji not shown", [r("👍", "ann")], "🎉", "remove", [r("👍", "ann")]],
  ])("%s", (_name, list, emoji, op, expected) => {
    expect(applyReactionChange(list, emoji, op, ME)).toEqual(expected);
  });

  it("answers the same list when nothing changes, so nothing is published", () => {
    const list = [r("👍", ME)];
    expect(applyReactionChange(list, "👍", "add", ME)).toBe(list);
    expect(applyReactionChange(list, "🎉", "remove", ME)).toBe(list);
  });

  it.each<[Reaction[], ReactionOp]>([
    [[r("👍", ME)], "remove"],
    [[r("👍", "ann")], "add"],
    [[], "add"],
  ])("a chip click on %j is an %s", (list, op) => {
    expect(reactionOpFor(list, "👍")).toBe(op);
  });
});

type Step =
  | { begin: [string, ReactionOp]; shows: Reaction[] }
  | { event: Reaction[]; shows: Reaction[] }
  | { answer: "ok" | "failed"; change: number; shows: Reaction[] };

/**
 * Each case starts from the list shown and runs the steps in order: the
 * user's toggles (numbered from 1), events from the service and the service's
 * answers to the toggles. After each step the shown list must be as given.
 */
const cases: [string, Reaction[], Step[]][] = [
  [
    "own add: answer, then echo",
    [],
    [
      { begin: ["👍", "add"], shows: [r("👍", ME)] },
      { answer: "ok", change: 1, shows: [r("👍", ME)] },
      { event: [r("👍", ME)], shows: [r("👍", ME)] },
    ],
  ],
  [
    "own add: echo, then answer",
    [r("🎉", "ann")],
    [
      { begin: ["👍", "add"], shows: [r("🎉", "ann"), r("👍", ME)] },
      { event: [r("🎉", "ann"), r("👍", ME)], shows: [r("🎉", "ann"), r("👍", ME)] },
      { answer: "ok", change: 1, shows: [r("🎉", "ann"), r("👍", ME)] },
    ],
  ],
  [
    "own remove of the last 👍 drops the chip; a failure brings it back",
    [r("👍", ME)],
    [
      { begin: ["👍", "remove"], shows: [] },
      { answer: "failed", change: 1, shows: [r("👍", ME)] },
    ],
  ],
  [
    "adding an emoji the user has already changes nothing, and its failure removes nothing",
    [r("👍", ME)],
    [
      { begin: ["👍", "add"], shows: [r("👍", ME)] },
      { answer: "failed", change: 1, shows: [r("👍", ME)] },
    ],
  ],
  [
    "others' events alone replace the list",
    [r("👍", "ann")],
    [{ event: [r("👍", "ann", "bo"), r("🎉", "bo")], shows: [r("👍", "ann", "bo"), r("🎉", "bo")] }],
  ],
  [
    "two users add the same emoji at once: the other's event comes first and the own add stays shown",
    [],
    [
      { begin: ["👍", "add"], shows: [r("👍", ME)] },
      { event: [r("👍", "ann")], shows: [r("👍", "ann", ME)] },
      { event: [r("👍", "ann", ME)], shows: [r("👍", "ann", ME)] },
      { answer: "ok", change: 1, shows: [r("👍", "ann", ME)] },
    ],
  ],
  [
    "two users remove the same emoji at once: neither chip comes back",
    [r("👍", "ann", ME)],
    [
      { begin: ["👍", "remove"], shows: [r("👍", "ann")] },
      { event: [r("👍", ME)], shows: [] },
      { answer: "ok", change: 1, shows: [] },
      { event: [], shows: [] },
    ],
  ],
  [
    "a failure after another user's event keeps what they did",
    [r("👍", "ann")],
    [
      { begin: ["🎉", "add"], shows: [r("👍", "ann"), r("🎉", ME)] },
      { event: [r("👍", "ann", "bo")], shows: [r("👍", "ann", "bo"), r("🎉", ME)] },
      { answer: "failed", change: 1, shows: [r("👍", "ann", "bo")] },
    ],
  ],
  [
    "two own changes in flight: the failed one is undone, the other kept",
    [],
    [
      { begin: ["👍", "add"], shows: [r("👍", ME)] },
      { begin: ["🎉", "add"], shows: [r("👍", ME), r("🎉", ME)] },
      { answer: "ok", change: 1, shows: [r("👍", ME), r("🎉", ME)] },
      { answer: "failed", change: 2, shows: [r("👍", ME)] },
    ],
  ],
  [
    "after the answer the service's events are taken as they come",
    [],
    [
      { begin: ["👍", "add"], shows: [r("👍", ME)] },
      { answer: "ok", change: 1, shows: [r("👍", ME)] },
      { event: [r("👍", "ann", ME)], shows: [r("👍", "ann", ME)] },
      { event: [r("👍", "ann")], shows: [r("👍", "ann")] },
    ],
  ],
];

describe("ReactionLedger", () => {
  it.each(cases)("%s", (_name, base, steps) => {
    const ledger = new ReactionLedger();
    let shown: readonly Reaction[] = base;
    const ids: number[] = [];
    for (const step of steps) {
      if ("begin" in step) {
        const begun = ledger.begin("m1", shown, step.begin[0], step.begin[1], ME);
        ids.push(begun.id);
        shown = begun.shown;
      } else if ("event" in step) {
        shown = ledger.onEvent("m1", step.event, ME);
      } else {
        const next = ledger.settle("m1", ids[step.change - 1] as number, step.answer === "ok", ME);
        expect(next).not.toBeNull();
        shown = next as readonly Reaction[];
      }
      expect(shown).toEqual(step.shows);
    }
    expect(ledger.isPending("m1")).toBe(false);
  });

  it("keeps messages apart and forgets everything on clear", () => {
    const ledger = new ReactionLedger();
    const change = ledger.begin("m1", [], "👍", "add", ME);
    expect(ledger.onEvent("m2", [r("🎉", "ann")], ME)).toEqual([r("🎉", "ann")]);
    ledger.clear();
    expect(ledger.onEvent("m1", [], ME)).toEqual([]);
    expect(ledger.settle("m1", change.id, false, ME)).toBeNull();
  });
});
