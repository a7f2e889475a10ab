// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from "vitest";
import { clearAllDrafts, clearDraft, isBlankHtml, loadDraft, saveDraft } from "./drafts";

beforeEach(() => localStorage.clear());

describe("drafts per channel", () => {
  it("each channel keeps its own text", () => {
    saveDraft("c1", "<p>one</p>");
    saveDraft("c2", "<p>two</p>");
    expect([loadDraft("c1"), loadDraft("c2"), loadDraft("c3")]).toEqual(["<p>one</p>", "<p>two</p>", ""]);
  });

  it.each([["<p></p>"], [""], ["  "], ['<p class="m-0 leading-normal"></p>'], ["<p></p><p></p>"]])("a blank document %j removes the draft", (html) => {
    saveDraft("c1", "<p>one</p>");
    saveDraft("c1", html);
    expect(localStorage.getItem("orbisk.draft.c1")).toBeNull();
    expect(isBlankHtml(html)).toBe(true);
  });

  it("sending clears one channel; sign-out clears all and nothing else", () => {
    localStorage.setItem("token", "t");
    saveDraft("c1", "<p>one</p>");
    saveDraft("c2", "<p>two</p>");
    clearDraft("c1");
    expect([loadDraft("c1"), loadDraft("c2")]).toEqual(["", "<p>two</p>"]);
    clearAllDrafts();
    expect(loadDraft("c2")).toBe("");
    expect(localStorage.getItem("token")).toBe("t");
  });

  it.each([
    ["not JSON", "<p>raw</p>"],
    ["wrong shape", JSON.stringify({ text: "x" })],
    ["too old", JSON.stringify({ html: "<p>old</p>", savedAt: 0 })],
  ])("a stored draft that is %s reads as none and is removed", (_case, raw) => {
    localStorage.setItem("orbisk.draft.c1", raw);
    expect(loadDraft("c1", 40 * 24 * 3600 * 1000)).toBe("");
    expect(localStorage.getItem("orbisk.draft.c1")).toBeNull();
  });
});
