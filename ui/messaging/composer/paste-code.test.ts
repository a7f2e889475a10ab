import { describe, expect, it } from "vitest";
import { detectPastedLanguage, isCodeLike } from "./paste-code";

describe("code-like pastes", () => {
  it.each([
    ["three lines, one indented, with a statement", "function f() {\n  const x = 1;\n}", true],
    ["def with an indented body", "def f():\n    return 1", true],
    ["an arrow function on one line", "const f = (a) => a;", true],
    ["an indented HTML fragment", "<div>\n  <span>hi</span>\n</div>", true],
    ["an HTML fragment without indentation has one test only", "<div>\n<span>hi</span>\n</div>", false],
    ["a C include with a function", "#include <stdio.h>\nint main() {}", true],
    ["a plain sentence", "Let's meet at noon tomorrow.", false],
    ["a sentence with parentheses", "See the notes (attached).", false],
    ["three lines, one indented (the indent is itself a test)", "Hello\n  there\nfriend", true],
    ["three lines, none indented, one test", "Hello\nthere (you)\nfriend", false],
    ["one line with one test", "a; b", false],
  ])("%s", (_case, text, expected) => {
    expect(isCodeLike(text)).toBe(expected);
  });
});

describe("the language of a pasted block", () => {
  it.each([
    ["javascript", "const x = 1;\nconsole.log(x);\n  x++;"],
    ["javascript", "function f() {\n  const x = 1;\n}"],
    ["typescript", "const x: number = 1;\nexport default x;"],
    ["typescript", "interface Point {\n  x: number;\n}"],
    ["python", "def f():\n    return 1"],
    ["python", "if ready:\n    go()"],
    ["html", "<div>\n  <p>Hi</p>\n</div>"],
    ["css", ".card {\n  color: red;\n}"],
    ["java", "  public class Main {\n}"],
    ["json", '{\n  "a": 1,\n  "b": [true]\n}'],
    ["null", "{ not json: at all }"],
    ["null", "x = [1, 2, 3]"],
  ])("%s for %j", (language, text) => {
    expect(detectPastedLanguage(text)).toBe(language);
  });
});
