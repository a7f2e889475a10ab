import { describe, expect, it } from "vitest";
import {
  canEditWorkspaceName,
  normaliseWorkspaceName,
  passwordFailureLines,
  passwordFormState,
  profileInitials,
  workspaceNameState,
} from "./settings-rules";

describe("workspace name in the settings", () => {
  it.each([
    ["  Blue   Team \t Two ", "Blue Team Two"],
    ["\n", ""],
    ["Acme", "Acme"],
  ])("normalises %j to %j", (typed, expected) => {
    expect(normaliseWorkspaceName(typed)).toBe(expected);
  });

  it.each([
    { typed: "Acme", current: "Acme", counter: "4/80", error: null, canSave: false, why: "unchanged" },
    { typed: "  Acme  ", current: "Acme", counter: "4/80", error: null, canSave: false, why: "only spaces differ" },
    { typed: "Acme   Labs", current: "Acme Labs", counter: "9/80", error: null, canSave: false, why: "inner spaces differ" },
    { typed: "Acme Labs", current: "Acme", counter: "9/80", error: null, canSave: true, why: "a new name" },
    { typed: "x".repeat(80), current: "Acme", counter: "80/80", error: null, canSave: true, why: "at the limit" },
    { typed: "x".repeat(81), current: "Acme", counter: "81/80", error: "Workspace name must be 80 characters or fewer", canSave: false, why: "over the limit" },
    { typed: "   ", current: "Acme", counter: "0/80", error: "Workspace name is required", canSave: false, why: "blank" },
    { typed: "😀".repeat(80), current: "Acme", counter: "80/80", error: null, canSave: true, why: "emoji count once" },
  ])("$why", ({ typed, current, counter, error, canSave }) => {
    const state = workspaceNameState(typed, current, false);
    expect(state.counter).toBe(counter);
    expect(state.visibleError).toBe(error);
    expect(state.canSave).toBe(canSave);
  });

  it("never saves while saving", () => {
    expect(workspaceNameState("Other", "Acme", true).canSave).toBe(false);
  });

  it.each([
    ["owner", true],
    ["admin", true],
    ["member", false],
    ["", false],
  ])("%j may edit the name: %s", (role, expected) => {
    expect(canEditWorkspaceName(role)).toBe(expected);
  });
});

describe("profile initials", () => {
  it.each([
    ["Ada", "Lovelace", "AL"],
    ["ada", "", "A"],
    ["", "", ""],
    ["Émile", "Zola", "ÉZ"],
  ])("%j %j → %j", (first, last, expected) => {
    expect(profileInitials(first, last)).toBe(expected);
  });
});

describe("password form", () => {
  it.each([
    { current: "old", next: "abcdef", confirm: "abcdef", valid: true, match: true, submit: true, why: "exactly six and equal" },
    { current: "old", next: "abcde", confirm: "abcde", valid: false, match: true, submit: false, why: "five characters" },
    { current: "old", next: "abcdef", confirm: "abcdeg", valid: true, match: false, submit: false, why: "confirmation differs" },
    { current: "", next: "abcdef", confirm: "abcdef", valid: true, match: true, submit: false, why: "no current password" },
    { current: "old", next: "", confirm: "", valid: false, match: false, submit: false, why: "nothing typed" },
  ])("$why", ({ current, next, confirm, valid, match, submit }) => {
    expect(passwordFormState(current, next, confirm, false)).toEqual({ newValid: valid, matches: match, canSubmit: submit });
  });

  it("does not submit while busy", () => {
    expect(passwordFormState("old", "abcdef", "abcdef", true).canSubmit).toBe(false);
  });

  it.each([
    [{ error: "x", errors: ["Password must be at least 6 characters", "Password cannot be only spaces"] }, "fallback", ["Password must be at least 6 characters", "Password cannot be only spaces"]],
    [{ error: "Current password is incorrect" }, "Current password is incorrect", ["Current password is incorrect"]],
    [{ errors: [1, ""] }, "Failed to change password", ["Failed to change password"]],
    [null, "Failed to change password", ["Failed to change password"]],
  ])("failure lines of %j", (payload, message, expected) => {
    expect(passwordFailureLines(payload, message)).toEqual(expected);
  });
});
