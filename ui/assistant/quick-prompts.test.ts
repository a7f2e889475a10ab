import { describe, expect, it } from "vitest";
import { isAssistantChannel, promptDocument, QUICK_PROMPTS } from "./quick-prompts";

describe("quick prompts", () => {
  it("offers the three categories in order, each with three prompts of unique ids", () => {
    expect(QUICK_PROMPTS.map((c) => c.id)).toEqual(["daily-summaries", "team-insights", "search-find"]);
    const ids = QUICK_PROMPTS.flatMap((c) => c.prompts.map((p) => p.id));
    expect(ids).toHaveLength(9);
    expect(new Set(ids).size).toBe(9);
  });

  it("'My mentions' asks for the last 24 hours of mentions", () => {
    const prompt = QUICK_PROMPTS.flatMap((c) => c.prompts).find((p) => p.label === "My mentions");
    expect(prompt?.promptText).toBe("Show me all my mentions from the last 24 hours");
  });

  it.each([
    ["Who has been most active in the workspace today?", "<p>Who has been most active in the workspace today?</p>"],
    ["Summarize today's messages", "<p>Summarize today&#39;s messages</p>"],
    ["<b>&", "<p>&lt;b&gt;&amp;</p>"],
  ])("puts %j into the composer as %j", (text, html) => {
    expect(promptDocument(text)).toBe(html);
  });

  it.each([
    ["assistant", true],
    ["Assistant", true],
    ["ASSISTANT", true],
    ["assistants", false],
    ["general", false],
    [null, false],
  ])("%s is the assistant's channel: %s", (name, expected) => {
    expect(isAssistantChannel(name)).toBe(expected);
  });
});
