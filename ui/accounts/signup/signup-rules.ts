/**
 * The sign-up wizard's data and rules: the form record, the slug and e-mail
 * rules, the step lists of the three flows, per-step validation and the
 * password-strength advice. Pure: no React, no requests.
 */

export interface InvitedOrg {
  name: string;
  inviterName: string;
  organizationId: string;
  email: string;
}

export interface SignupData {
  email: string;
  firstName: string;
  lastName: string;
  password: string;
  confirmPassword: string;
  orgName: string;
  orgSlug: string;
  teamSize: string;
  primaryUseCase: string;
  roleInCompany: string;
  referralSource: string;
  inviteEmails: string[];
  invitationToken?: string;
  invitedToOrg?: InvitedOrg;
}

export const EMPTY_SIGNUP_DATA: SignupData = {
  email: "",
  firstName: "",
  lastName: "",
  password: "",
  confirmPassword: "",
  orgName: "",
  orgSlug: "",
  teamSize: "",
  primaryUseCase: "",
  roleInCompany: "",
  referralSource: "",
  inviteEmails: [],
};

/** Lower-cased and trimmed; every run of characters outside a–z and 0–9 becomes one "-", none at either end. */
export function slugify(name: string): string {
  return name
    .toLowerCase()
    .trim()
    .replace(/[^a-z0-9]+/g, "-")
    .replace(/^-+|-+$/g, "");
}

const EMAIL_FORMAT = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

/** After trimming: a name part, "@", a domain with a "." inside, none of them blank or holding "@". */
export function isValidEmail(value: string): boolean {
  return EMAIL_FORMAT.test(value.trim());
}

export function normaliseEmail(value: string): string {
  return value.trim().toLowerCase();
}

/** Mail domains of common free consumer webmail services (advice only: work addresses are recommended). */
export const FREE_MAIL_DOMAINS: readonly string[] = [
  "gmail.com",
  "googlemail.com",
  "yahoo.com",
  "hotmail.com",
  "outlook.com",
  "live.com",
  "msn.com",
  "aol.com",
  "icloud.com",
  "me.com",
  "mac.com",
  "proton.me",
  "protonmail.com",
  "gmx.com",
  "gmx.net",
  "mail.com",
  "yandex.com",
  "zoho.com",
  "web.de",
];

/** The text between the first "@" and the next "@" (or the end), lower-cased, is a free-mail domain. */
export function isFreeMail(email: string): boolean {
  const at = email.indexOf("@");
  if (at < 0) return false;
  const rest = email.slice(at + 1);
  const next = rest.indexOf("@");
  const domain = (next < 0 ? rest : rest.slice(0, next)).toLowerCase();
  return FREE_MAIL_DOMAINS.includes(domain);
}

export type SignupFlow = "plain" | "invitation" | "accept-invitation";

export function signupFlow(data: Pick<SignupData, "invitationToken" | "invitedToOrg">, routeFlow: string | undefined): SignupFlow {
  const invitation = Boolean(data.invitationToken) && data.invitedToOrg !== undefined;
  if (!invitation) return "plain";
  return routeFlow === "acceptInvite" ? "accept-invitation" : "invitation";
}

export const FLOW_STEPS: Readonly<Record<SignupFlow, readonly number[]>> = {
  plain: [1, 2, 3, 4, 5],
  invitation: [1, 2, 4, 5],
  "accept-invitation": [1, 2],
};

const STEP_LABELS: Readonly<Record<number, string>> = { 1: "Email", 2: "Profile", 3: "Workspace", 4: "Survey", 5: "Invite" };

export function stepLabels(flow: SignupFlow): string[] {
  return FLOW_STEPS[flow].map((step) => STEP_LABELS[step] ?? "");
}

export function totalSteps(flow: SignupFlow): number {
  return FLOW_STEPS[flow].length;
}

/** The 1-based position of a step within its flow (the nearest earlier step when the flow skips it). */
export function stepPosition(flow: SignupFlow, step: number): number {
  const steps = FLOW_STEPS[flow];
  let position = 1;
  steps.forEach((candidate, index) => {
    if (candidate <= step) position = index + 1;
  });
  return position;
}

/** How far the indicator's bar fills: (position − 1) / (count − 1). */
export function progressFill(flow: SignupFlow, step: number): number {
  const count = totalSteps(flow);
  return count <= 1 ? 1 : (stepPosition(flow, step) - 1) / (count - 1);
}

/** The step after `step`: the invitation flows skip the workspace step, and nothing goes beyond 5. */
export function nextStepNumber(flow: SignupFlow, step: number): number {
  if (flow !== "plain" && step === 2) return 4;
  return Math.min(step + 1, 5);
}

export function previousStepNumber(flow: SignupFlow, step: number): number {
  if (flow !== "plain" && step === 4) return 2;
  return Math.max(step - 1, 1);
}

export type StepErrors = Partial<Record<keyof SignupData, string>>;

/** The first failing rule of each field of a step; empty when the step validates. */
export function getStepErrors(step: number, data: SignupData, flow: SignupFlow): StepErrors {
  const errors: StepErrors = {};
  if (step === 1) {
    if (data.email.trim() === "") errors.email = "Email is required";
    else if (!isValidEmail(data.email)) errors.email = "Please enter a valid email address";
    else if (data.invitedToOrg && normaliseEmail(data.email) !== normaliseEmail(data.invitedToOrg.email)) {
      errors.email = `This invitation is tied to ${data.invitedToOrg.email}. Use that email to continue.`;
    }
  }
  if (step === 2) {
    if (data.firstName.trim().length < 2) errors.firstName = "Name must be at least 2 characters";
    if (data.lastName.trim().length < 2) errors.lastName = "Name must be at least 2 characters";
    if (data.password.length < 6) errors.password = "Password must be at least 6 characters";
    if (data.confirmPassword === "") errors.confirmPassword = "Confirm password is required";
    else if (data.confirmPassword !== data.password) errors.confirmPassword = "Passwords do not match";
  }
  if (step === 3 && flow === "plain") {
    const nameError = workspaceNameError(data.orgName);
    if (nameError) errors.orgName = nameError;
    if (data.teamSize === "") errors.teamSize = "Please select your team size";
  }
  return errors;
}

/** The workspace-name rule: 2 to 50 characters after trimming. */
export function workspaceNameError(name: string): string | null {
  const length = [...name.trim()].length;
  if (length < 2) return "Organization name must be at least 2 characters";
  if (length > 50) return "Organization name must be less than 50 characters";
  return null;
}

export interface PasswordStrength {
  score: number;
  label: string;
  feedback: string;
}

const STRENGTH: readonly [string, string][] = [
  ["Very weak", "Add length and more variety so this is harder to guess."],
  ["Weak", "Add length and more variety so this is harder to guess."],
  ["Fair", "Add another character type or a symbol to strengthen it."],
  ["Good", "This is decent. A symbol or longer phrase would make it stronger."],
  ["Strong", "Strong password. Keep it unique to Orbisk."],
];

/** Advice only: one point each for length ≥ 8, both ASCII cases, an ASCII digit, and any other character. */
export function passwordStrength(password: string): PasswordStrength {
  if (password === "") {
    return { score: 0, label: "Very weak", feedback: "Use at least 8 characters with a mix of cases, numbers, and symbols." };
  }
  let score = 0;
  if (password.length >= 8) score += 1;
  if (/[a-z]/.test(password) && /[A-Z]/.test(password)) score += 1;
  if (/[0-9]/.test(password)) score += 1;
  if (/[^A-Za-z0-9]/.test(password)) score += 1;
  const [label, feedback] = STRENGTH[score] as [string, string];
  return { score, label, feedback };
}

/** The platform's IANA time-zone name, or "America/New_York" when it cannot be resolved. */
export function resolvedTimeZone(): string {
  try {
    const zone = Intl.DateTimeFormat().resolvedOptions().timeZone;
    return zone || "America/New_York";
  } catch {
    return "America/New_York";
  }
}
