import { describe, expect, it } from "vitest";
import { addOption, emptyPollForm, MAX_OPTIONS, pollSubmission, removeOption, setOption, type PollForm } from "./poll-form";

const form = (question: string, options: string[]): PollForm => ({ question, options });

describe("poll form", () => {
  it.each([
    ["a blank question", form("   ", ["Yes", "No"]), { ok: false, error: "Please enter a question" }],
    ["Yes, a blank one and No sends two options", form(" Lunch? ", ["Yes", "  ", "No"]), { ok: true, question: "Lunch?", options: ["Yes", "No"] }],
    ["Yes and two blank options", form("Lunch?", ["Yes", "", " "]), { ok: false, error: "Please provide at least 2 options" }],
    ["options are sent as typed", form("Q", [" a ", "b "]), { ok: true, question: "Q", options: [" a ", "b "] }],
  ])("%s", (_name, input, expected) => {
    expect(pollSubmission(input)).toEqual(expected);
  });

  it("stops adding at ten options and removing at two", () => {
    let f = emptyPollForm();
    for (let i = 0; i < 12; i += 1) f = addOption(f);
    expect(f.options).toHaveLength(MAX_OPTIONS);
    for (let i = 0; i < 12; i += 1) f = removeOption(f, 0);
    expect(f.options).toHaveLength(2);
  });

  it("removes and edits the option at its place", () => {
    const f = setOption(form("Q", ["a", "b", "c"]), 2, "z");
    expect(removeOption(f, 1).options).toEqual(["a", "z"]);
  });
});
