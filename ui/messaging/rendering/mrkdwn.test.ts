import { describe, expect, it } from "vitest";
import { parseInline, parseMrkdwn } from "./mrkdwn";

describe("mrkdwn lines", () => {
  it.each([
    ["bullets form one list", "- a\n* b\n• c", [{ kind: "list", items: [[{ kind: "text", text: "a" }], [{ kind: "text", text: "b" }], [{ kind: "text", text: "c" }]] }]],
    ["indented bullet", "  - a", [{ kind: "list", items: [[{ kind: "text", text: "a" }]] }]],
    ["a dash without a space is text", "-a", [{ kind: "paragraph", lines: [{ kind: "text", inline: [{ kind: "text", text: "-a" }] }] }]],
    ["quote lines form one quote", "> a\n>b", [{ kind: "quote", lines: [[{ kind: "text", text: "a" }], [{ kind: "text", text: "b" }]] }]],
    [
      "text lines form one paragraph, a list starts another block",
      "x\ny\n- z",
      [
        { kind: "paragraph", lines: [{ kind: "text", inline: [{ kind: "text", text: "x" }] }, { kind: "text", inline: [{ kind: "text", text: "y" }] }] },
        { kind: "list", items: [[{ kind: "text", text: "z" }]] },
      ],
    ],
    [
      "a bar line",
      "Yes ▓▓▓░░ 60%",
      [{ kind: "paragraph", lines: [{ kind: "bar", leading: [{ kind: "text", text: "Yes " }], filled: 3, empty: 2, trailing: [{ kind: "text", text: " 60%" }] }] }],
    ],
  ])("%s", (_case, text, expected) => {
    expect(parseMrkdwn(text)).toEqual(expected);
  });
});

describe("mrkdwn inline markup", () => {
  it.each([
    ["link with label", "see <https://a.test/x|the docs>", [{ kind: "text", text: "see " }, { kind: "link", href: "https://a.test/x", label: "the docs" }]],
    ["link without label", "<http://a.test>", [{ kind: "link", href: "http://a.test", label: "http://a.test" }]],
    ["other schemes are not links", "<javascript:alert(1)|x>", [{ kind: "text", text: "<javascript:alert(1)|x>" }]],
    ["single backticks are code", "run `make`", [{ kind: "text", text: "run " }, { kind: "code", text: "make" }]],
    ["emphasis is not applied inside code", "`*a*`", [{ kind: "code", text: "*a*" }]],
    ["double asterisks are bold", "**a**", [{ kind: "bold", children: [{ kind: "text", text: "a" }] }]],
    ["single asterisks are bold", "*a*", [{ kind: "bold", children: [{ kind: "text", text: "a" }] }]],
    ["underscores are italic", "_a_", [{ kind: "italic", children: [{ kind: "text", text: "a" }] }]],
    ["tildes strike through", "~a~", [{ kind: "strike", children: [{ kind: "text", text: "a" }] }]],
    ["an empty double-asterisk span stays text", "****", [{ kind: "text", text: "****" }]],
    ["underscores inside a word stay text", "snake_case_name", [{ kind: "text", text: "snake_case_name" }]],
    ["nested emphasis", "*_a_*", [{ kind: "bold", children: [{ kind: "italic", children: [{ kind: "text", text: "a" }] }] }]],
  ])("%s", (_case, text, expected) => {
    expect(parseInline(text)).toEqual(expected);
  });

  it("a single-marker span never crosses a line end", () => {
    expect(parseMrkdwn("*a\nb*")).toEqual([
      { kind: "paragraph", lines: [{ kind: "text", inline: [{ kind: "text", text: "*a" }] }, { kind: "text", inline: [{ kind: "text", text: "b*" }] }] },
    ]);
  });
});
