import { describe, expect, it } from "vitest";
import {
  EMPTY_SIGNUP_DATA,
  getStepErrors,
  isFreeMail,
  isValidEmail,
  nextStepNumber,
  passwordStrength,
  previousStepNumber,
  progressFill,
  signupFlow,
  slugify,
  stepLabels,
  stepPosition,
  type SignupData,
} from "./signup-rules";

const data = (overrides: Partial<SignupData>): SignupData => ({ ...EMPTY_SIGNUP_DATA, ...overrides });
const invited = { name: "Acme", inviterName: "Ann", organizationId: "o1", email: "Invitee@Acme.io" };

describe("slug rule", () => {
  it.each([
    ["Acme Inc", "acme-inc"],
    ["  Acme   Inc  ", "acme-inc"],
    ["--Acme__Labs!!", "acme-labs"],
    ["Café Zürich 2", "caf-z-rich-2"],
    ["🚀🚀", ""],
    ["", ""],
  ])("%j → %j", (name, slug) => expect(slugify(name)).toBe(slug));
});

describe("e-mail format rule", () => {
  it.each([
    ["a@b.co", true],
    ["  Ann@Example.COM  ", true],
    ["ann@localhost", false],
    ["ann@@example.com", false],
    ["ann @example.com", false],
    ["@example.com", false],
    ["ann@.", false],
    ["", false],
  ])("%j valid: %s", (email, valid) => expect(isValidEmail(email)).toBe(valid));

  it.each([
    ["ann@gmail.com", true],
    ["ann@GMAIL.com", true],
    ["ann@gmail.com@acme.io", true],
    ["ann@acme.io", false],
    ["ann", false],
  ])("%j free-mail: %s", (email, free) => expect(isFreeMail(email)).toBe(free));
});

describe("step validation", () => {
  it.each([
    ["blank address", 1, data({ email: "  " }), { email: "Email is required" }],
    ["no dot after @", 1, data({ email: "ann@acme" }), { email: "Please enter a valid email address" }],
    [
      "another address than the invited one",
      1,
      data({ email: "other@acme.io", invitationToken: "t", invitedToOrg: invited }),
      { email: "This invitation is tied to Invitee@Acme.io. Use that email to continue." },
    ],
    [
      "short names, short password, no confirmation",
      2,
      data({ firstName: " A ", lastName: "B", password: "12345" }),
      {
        firstName: "Name must be at least 2 characters",
        lastName: "Name must be at least 2 characters",
        password: "Password must be at least 6 characters",
        confirmPassword: "Confirm password is required",
      },
    ],
    [
      "confirmation differs",
      2,
      data({ firstName: "Ann", lastName: "Lee", password: "secret1", confirmPassword: "secret2" }),
      { confirmPassword: "Passwords do not match" },
    ],
    ["one-character name, no team size", 3, data({ orgName: " A " }), {
      orgName: "Organization name must be at least 2 characters",
      teamSize: "Please select your team size",
    }],
    ["51-character name", 3, data({ orgName: "x".repeat(51), teamSize: "1-5" }), {
      orgName: "Organization name must be less than 50 characters",
    }],
  ])("%s fails", (_, step, input, errors) => {
    expect(getStepErrors(step, input, signupFlow(input, undefined))).toEqual(errors);
  });

  it.each([
    ["address with blanks and capitals", 1, data({ email: "  Ann@Acme.IO " })],
    [
      "invited address in another case",
      1,
      data({ email: " invitee@acme.io", invitationToken: "t", invitedToOrg: invited }),
    ],
    ["six-character password", 2, data({ firstName: "Ann", lastName: "Lee", password: "aaaaaa", confirmPassword: "aaaaaa" })],
    ["50-character name", 3, data({ orgName: ` ${"x".repeat(50)} `, teamSize: "6-20" })],
    ["invitation flow has no workspace step", 3, data({ invitationToken: "t", invitedToOrg: invited })],
    ["questionnaire is optional", 4, data({})],
    ["invite list is optional", 5, data({})],
  ])("%s passes", (_, step, input) => {
    expect(getStepErrors(step, input, signupFlow(input, undefined))).toEqual({});
  });
});

describe("flows and steps", () => {
  const withInvite = { invitationToken: "t", invitedToOrg: invited };
  it.each([
    [{}, undefined, "plain", ["Email", "Profile", "Workspace", "Survey", "Invite"]],
    [{ invitationToken: "t" }, "acceptInvite", "plain", ["Email", "Profile", "Workspace", "Survey", "Invite"]],
    [withInvite, undefined, "invitation", ["Email", "Profile", "Survey", "Invite"]],
    [withInvite, "acceptInvite", "accept-invitation", ["Email", "Profile"]],
  ] as const)("%j with flow %s is %s", (input, flow, expected, labels) => {
    const result = signupFlow(input, flow);
    expect(result).toBe(expected);
    expect(stepLabels(result)).toEqual(labels);
  });

  it.each([
    ["plain", 2, 3, 1],
    ["plain", 5, 5, 4],
    ["invitation", 2, 4, 1],
    ["invitation", 4, 5, 2],
    ["invitation", 1, 2, 1],
  ] as const)("%s: after step %i comes %i, before it %i", (flow, step, next, previous) => {
    expect(nextStepNumber(flow, step)).toBe(next);
    expect(previousStepNumber(flow, step)).toBe(previous);
  });

  it.each([
    ["plain", 1, 1, 0],
    ["plain", 3, 3, 0.5],
    ["plain", 5, 5, 1],
    ["invitation", 4, 3, 2 / 3],
    ["accept-invitation", 2, 2, 1],
  ] as const)("%s step %i is position %i, bar %d", (flow, step, position, fill) => {
    expect(stepPosition(flow, step)).toBe(position);
    expect(progressFill(flow, step)).toBeCloseTo(fill);
  });
});

describe("password strength", () => {
  it.each([
    ["", 0, "Very weak"],
    ["abcdef", 0, "Very weak"],
    ["abcdefgh", 1, "Weak"],
    ["abcdeF1", 2, "Fair"],
    ["abcdefG1", 3, "Good"],
    ["abcdeF1!x", 4, "Strong"],
    ["ÄÖÜäöüßéè", 2, "Fair"],
  ])("%j scores %i (%s)", (password, score, label) => {
    expect(passwordStrength(password)).toMatchObject({ score, label });
  });
});
