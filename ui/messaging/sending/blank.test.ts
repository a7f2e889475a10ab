import { describe, expect, it } from "vitest";
import { isBlankHtml } from "./blank";

describe("isBlankHtml", () => {
  it.each([
    ["", true],
    ["<p></p>", true],
    ["<p>   </p><p><br></p>", true],
    ["<p>&nbsp;&#160;</p>", true],
    ["  \n ", true],
    ["<p>hi</p>", false],
    ['<p><span data-type="mention" class="mention" data-id="u1">@Ada</span></p>', false],
    ["<p>🎉</p>", false],
    ["<p>&lt;</p>", false],
  ])("%j → %s", (html, blank) => {
    expect(isBlankHtml(html)).toBe(blank);
  });
});
