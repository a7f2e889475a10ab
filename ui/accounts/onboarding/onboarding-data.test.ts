import { describe, expect, it } from "vitest";
import {
  answerBlocks,
  checkedUrl,
  inviteResultsFrom,
  inviteSubmitLabel,
  offersSkip,
  parseNamePreflight,
  recoveryNotice,
  repairGroups,
  validateInviteRow,
  validInviteAddresses,
} from "./onboarding-data";

describe("invite rows", () => {
  it.each([
    ["", null, false],
    ["   ", null, false],
    ["bob@acme", "Invalid email format", false],
    ["bob@@acme.io", "Invalid email format", false],
    [" Bob@Acme.io ", null, true],
  ])("%j → error %j, valid %s", (value, error, isValid) => {
    expect(validateInviteRow(value)).toEqual({ value, error, isValid });
  });

  it("reports only the valid rows, trimmed and lower-cased", () => {
    const rows = ["Bob@Acme.io ", "nope", "", "cat@acme.io"].map(validateInviteRow);
    expect(validInviteAddresses(rows)).toEqual(["bob@acme.io", "cat@acme.io"]);
  });

  it.each([
    [0, false, "Get started"],
    [1, false, "Send 1 invitation & continue"],
    [3, false, "Send 3 invitations & continue"],
    [3, true, "Sending invitations..."],
  ])("%i valid rows, loading %s: %j", (count, loading, label) => expect(inviteSubmitLabel(count, loading)).toBe(label));

  it.each([
    [[""], false],
    [["nope"], true],
    [["nope", "a@b.co"], false],
  ])("rows %j offer skip: %s", (values, skip) => expect(offersSkip(values.map(validateInviteRow))).toBe(skip));
});

describe("invitation results", () => {
  it("keeps non-blank warnings and names a failure without text", () => {
    const results = inviteResultsFrom({
      sent: 2,
      results: [{ email: "a@b.co", warning: " " }, { email: "c@d.co", warning: "Replaced an older invite" }],
      failed: [{ email: "x@y.co" }, { email: "z@y.co", error: "Already a member" }],
    });
    expect(results).toEqual({
      sent: 2,
      warnings: [{ email: "c@d.co", warning: "Replaced an older invite" }],
      failed: [
        { email: "x@y.co", error: "Failed to send" },
        { email: "z@y.co", error: "Already a member" },
      ],
    });
  });
});

describe("workspace URL check answers", () => {
  it.each<[string, Record<string, unknown>, boolean, string | null, boolean]>([
    ["available", { valid: true, available: true, slug: "acme", message: "Free" }, true, "Free", false],
    ["taken", { valid: true, available: false, error: "Taken" }, false, "Taken", true],
    ["invalid though available", { valid: false, available: true }, false, null, true],
    ["no slug in the answer", { valid: true, available: true }, true, null, false],
  ])("%s", (_, body, available, message, blocks) => {
    const answer = parseNamePreflight(body);
    const state = checkedUrl("Acme Inc", answer);
    expect(state.isAvailable).toBe(available);
    expect(state.message).toBe(message);
    expect(state.hasChecked).toBe(true);
    expect(state.slug).toBe(body.slug ?? "acme-inc");
    expect(answerBlocks(answer)).toBe(blocks);
  });
});

describe("repair", () => {
  it("groups by role: owners and admins can help, anyone else waits", () => {
    const groups = repairGroups([
      { id: "1", name: "A", role: "admin" },
      { id: "2", name: "B", role: "member" },
      { id: "3", name: "C", role: "owner" },
      { id: "4", name: "D", role: "guest" },
    ]);
    expect(groups.canHelp.map((o) => o.id)).toEqual(["1", "3"]);
    expect(groups.waiting.map((o) => o.id)).toEqual(["2", "4"]);
  });

  it.each([
    ["signup", "Acme", "Workspace created, setup still running", /^Acme was created successfully.*Sign in stays active/],
    ["signup", undefined, "Workspace created, setup still running", /^Your workspace was created/],
    ["create-org", "Acme", "Organization created, setup still running", /^Acme was created.*appear here again/],
    ["create-org", "", "Organization created, setup still running", /^Your organization was created/],
  ])("source %s with name %j", (source, name, title, description) => {
    const notice = recoveryNotice(source, name);
    expect(notice?.title).toBe(title);
    expect(notice?.description).toMatch(description);
  });

  it("has no notice without a known source", () => expect(recoveryNotice("other", "Acme")).toBeNull());
});
