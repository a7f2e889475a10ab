import { describe, expect, it } from "vitest";
import { pollResultLabel, readBlocks, readPollOptionText, readPollOptions, splitField, voterChips } from "./blocks";

describe("block kinds", () => {
  it.each([
    ["header", { type: "header", text: { type: "plain_text", text: "Deploy" } }, { type: "header", text: "Deploy" }],
    [
      "section with text, fields and a button",
      {
        type: "section",
        block_id: "s1",
        text: { type: "mrkdwn", text: "*hi*" },
        fields: [{ type: "plain_text", text: "a" }, { nope: 1 }],
        accessory: { type: "button", text: { type: "plain_text", text: "Go" }, action_id: "go", value: "1", style: "primary" },
      },
      {
        type: "section",
        blockId: "s1",
        text: { type: "mrkdwn", text: "*hi*" },
        fields: [{ type: "plain_text", text: "a" }],
        accessory: { type: "button", text: "Go", actionId: "go", value: "1", url: null, primary: true },
      },
    ],
    ["divider", { type: "divider" }, { type: "divider", blockId: null }],
    [
      "image with caption",
      { type: "image", image_url: "https://a.test/i.png", alt_text: "chart", title: { type: "plain_text", text: "Q3" } },
      { type: "image", imageUrl: "https://a.test/i.png", altText: "chart", title: "Q3" },
    ],
    [
      "actions keep known elements only",
      { type: "actions", elements: [{ type: "static_select" }, { type: "datepicker" }, { type: "overflow" }, "junk"] },
      { type: "actions", elements: [{ type: "static_select" }, { type: "datepicker" }] },
    ],
    [
      "context with an image and texts",
      { type: "context", elements: [{ type: "image", image_url: "https://a.test/a.png", alt_text: "a" }, { type: "mrkdwn", text: "_x_" }] },
      { type: "context", elements: [{ type: "image", imageUrl: "https://a.test/a.png", altText: "a" }, { type: "mrkdwn", text: "_x_" }] },
    ],
    [
      "input",
      { type: "input", label: { type: "plain_text", text: "Name" }, hint: { type: "plain_text", text: "Full" } },
      { type: "input", label: "Name", optional: false, hint: "Full" },
    ],
  ])("%s", (_case, block, expected) => {
    const [parsed] = readBlocks([block]);
    expect(parsed).toMatchObject(expected);
  });

  it.each([
    ["unknown type", [{ type: "carousel" }]],
    ["header without text", [{ type: "header" }]],
    ["image without address", [{ type: "image", alt_text: "x" }]],
    ["not an object", ["section", 4, null, [1]]],
  ])("draws nothing for %s", (_case, blocks) => {
    expect(readBlocks(blocks)).toEqual([]);
  });

  it.each([[null], [undefined], ["[]"], [{ type: "section" }]])("reads %j as no blocks", (blocks) => {
    expect(readBlocks(blocks)).toEqual([]);
  });

  it("keeps the good blocks around malformed ones", () => {
    expect(readBlocks([{ type: "divider" }, { type: "bogus" }, { type: "header", text: { text: "T" } }]).map((block) => block.type)).toEqual([
      "divider",
      "header",
    ]);
  });
});

describe("section fields", () => {
  it.each([
    ["*Status:*\nDeployed", { term: "Status", text: "Deployed" }],
    ["_Owner_:\nAlice", { term: "Owner", text: "Alice" }],
    ["Plain value", { term: null, text: "Plain value" }],
    ["\nstarts with a break", { term: null, text: "\nstarts with a break" }],
  ])("%j", (text, expected) => {
    const { term, value } = splitField({ type: "mrkdwn", text });
    expect({ term, text: value.text }).toEqual(expected);
    expect(value.type).toBe("mrkdwn");
  });
});

describe("poll options", () => {
  it.each([
    ["Yes\n▓▓▓░░ 60% (3 votes)", { label: "Yes", filled: 3, empty: 2, percent: "60", count: 3 }, "60% (3 votes)"],
    ["*No*\n░░░░░ 20% (1 vote)", { label: "*No*", filled: 0, empty: 5, percent: "20", count: 1 }, "20% (1 vote)"],
    ["Maybe\n▓▓▓▓▓ 100% (0 votes)", { label: "Maybe", filled: 5, empty: 0, percent: "100", count: 0 }, "100% (0 votes)"],
  ])("%j", (text, expected, label) => {
    const parsed = readPollOptionText(text);
    expect(parsed).toEqual(expected);
    expect(pollResultLabel(parsed?.percent ?? "", parsed?.count ?? -1)).toBe(label);
  });

  it("a text without the result line is not a poll option", () => {
    expect(readPollOptionText("Just text")).toBeNull();
  });

  it("reads poll data defensively", () => {
    expect(readPollOptions({ options: [{ id: "a", votes: ["u1", 2], voters: [{ userId: "u1", firstName: "Ann", lastName: "Lee" }, { x: 1 }] }, { votes: [] }] })).toEqual([
      { id: "a", votes: ["u1", "2"], voters: [{ userId: "u1", firstName: "Ann", lastName: "Lee" }] },
    ]);
  });

  const voters = (n: number) => Array.from({ length: n }, (_, i) => ({ userId: `u${i}`, firstName: `F${i}`, lastName: `L${i}` }));
  it.each([
    [3, 3, null],
    [5, 5, null],
    [7, 5, { label: "+2", tooltip: "F5 L5, F6 L6" }],
    [10, 5, { label: "+5", tooltip: "F5 L5, F6 L6, F7 L7, F8 L8, F9 L9" }],
    [11, 5, { label: "+6", tooltip: "6 others" }],
  ])("%d voters show %d chips", (count, shown, more) => {
    const chips = voterChips(voters(count));
    expect(chips.shown).toHaveLength(shown);
    expect(chips.shown[0]).toEqual({ initials: "FL", name: "F0 L0" });
    expect(chips.more).toEqual(more);
  });
});
