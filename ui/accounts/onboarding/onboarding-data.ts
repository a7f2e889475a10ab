/**
 * The onboarding pieces' data: team sizes, questionnaire options, invite rows,
 * invitation results, the workspace URL check's answer, pending invitations,
 * workspaces under repair and the recovery notices. Pure: no React, no requests.
 */
import { isValidEmail, slugify } from "../signup/signup-rules";

export interface TeamSize {
  value: string;
  label: string;
  description: string;
}

export const TEAM_SIZES: readonly TeamSize[] = [
  { value: "1-5", label: "1-5", description: "Just me or small team" },
  { value: "6-20", label: "6-20", description: "Growing team" },
  { value: "21-100", label: "21-100", description: "Medium company" },
  { value: "100+", label: "100+", description: "Large organization" },
];

export type QuestionField = "primaryUseCase" | "roleInCompany" | "referralSource";

export interface Question {
  field: QuestionField;
  question: string;
  options: readonly string[];
}

export const QUESTIONS: readonly Question[] = [
  {
    field: "primaryUseCase",
    question: "What will you primarily use Orbisk for?",
    options: ["Engineering", "Product", "Support", "Marketing", "HR", "Other"],
  },
  { field: "roleInCompany", question: "What's your role?", options: ["Developer", "Designer", "Manager", "Executive", "Other"] },
  { field: "referralSource", question: "How did you hear about Orbisk?", options: ["Google", "Twitter/X", "Friend/Colleague", "Other"] },
];

export function answeredCount(answers: Record<QuestionField, string>): number {
  return QUESTIONS.filter((q) => answers[q.field] !== "").length;
}

// ---- Invite rows ------------------------------------------------------------

export interface InviteRow {
  value: string;
  error: string | null;
  isValid: boolean;
}

export const MAX_INVITE_ROWS = 10;

export function validateInviteRow(value: string): InviteRow {
  if (value.trim() === "") return { value, error: null, isValid: false };
  if (!isValidEmail(value)) return { value, error: "Invalid email format", isValid: false };
  return { value, error: null, isValid: true };
}

/** The valid rows' addresses, trimmed and lower-cased. */
export function validInviteAddresses(rows: readonly InviteRow[]): string[] {
  return rows.filter((row) => row.isValid).map((row) => row.value.trim().toLowerCase());
}

export function inviteSubmitLabel(validCount: number, loading: boolean): string {
  if (loading) return "Sending invitations...";
  if (validCount === 0) return "Get started";
  return `Send ${validCount} ${validCount > 1 ? "invitations" : "invitation"} & continue`;
}

/** "Skip for now" shows when some row has text but none is valid. */
export function offersSkip(rows: readonly InviteRow[]): boolean {
  return rows.some((row) => row.value.trim() !== "") && !rows.some((row) => row.isValid);
}

export interface InviteResults {
  sent: number;
  warnings: { email: string; warning: string }[];
  failed: { email: string; error: string }[];
}

const text = (value: unknown) => (typeof value === "string" ? value : "");

/** Reads the answer of "/invitations/send" into the results the invite form shows. */
export function inviteResultsFrom(body: unknown): InviteResults {
  const raw = (body ?? {}) as Record<string, unknown>;
  const list = (value: unknown) => (Array.isArray(value) ? (value as unknown[]) : []).filter((v): v is Record<string, unknown> => v !== null && typeof v === "object");
  return {
    sent: typeof raw.sent === "number" ? raw.sent : 0,
    warnings: list(raw.results)
      .filter((entry) => text(entry.warning).trim() !== "")
      .map((entry) => ({ email: text(entry.email), warning: text(entry.warning) })),
    failed: list(raw.failed).map((entry) => ({ email: text(entry.email), error: text(entry.error) || "Failed to send" })),
  };
}

// ---- Workspace URL check ----------------------------------------------------

export interface WorkspaceUrlCheck {
  slug: string;
  isChecking: boolean;
  hasChecked: boolean;
  isAvailable: boolean | undefined;
  message: string | null;
  suggestions: { name: string; slug: string }[];
}

export const URL_CHECK_FAILED = "We could not check workspace URL availability right now.";

export function uncheckedUrl(name: string): WorkspaceUrlCheck {
  return { slug: slugify(name), isChecking: false, hasChecked: false, isAvailable: undefined, message: null, suggestions: [] };
}

/** The answer of "/auth/organization-name-preflight", read whatever its status. */
export interface NamePreflightAnswer {
  valid?: boolean;
  available?: boolean;
  slug?: string;
  message?: string;
  error?: string;
  suggestions?: { name: string; slug: string }[];
}

export function parseNamePreflight(body: unknown): NamePreflightAnswer {
  const raw = (body ?? {}) as Record<string, unknown>;
  const answer: NamePreflightAnswer = {};
  if (typeof raw.valid === "boolean") answer.valid = raw.valid;
  if (typeof raw.available === "boolean") answer.available = raw.available;
  for (const key of ["slug", "message", "error"] as const) if (typeof raw[key] === "string") answer[key] = raw[key];
  if (Array.isArray(raw.suggestions)) {
    answer.suggestions = (raw.suggestions as unknown[])
      .filter((s): s is Record<string, unknown> => s !== null && typeof s === "object")
      .map((s) => ({ name: text(s.name), slug: text(s.slug) }))
      .filter((s) => s.name !== "");
  }
  return answer;
}

/** The check's state after an answer: `valid` false reads as not available whatever `available` says. */
export function checkedUrl(name: string, answer: NamePreflightAnswer): WorkspaceUrlCheck {
  return {
    slug: answer.slug || slugify(name),
    isChecking: false,
    hasChecked: true,
    isAvailable: answer.valid === true ? answer.available === true : false,
    message: answer.message || answer.error || null,
    suggestions: answer.suggestions ?? [],
  };
}

/** Whether an answer blocks creating the workspace. */
export function answerBlocks(answer: NamePreflightAnswer): boolean {
  return answer.valid === false || answer.available === false;
}

// ---- Pending invitations and workspaces under repair ------------------------

export interface PendingInvitation {
  token: string;
  organizationName: string;
  inviterName: string;
  expiresInDays: number;
}

export function parsePendingInvitations(value: unknown): PendingInvitation[] {
  if (!Array.isArray(value)) return [];
  return (value as unknown[])
    .filter((v): v is Record<string, unknown> => v !== null && typeof v === "object")
    .map((v) => ({
      token: text(v.token),
      organizationName: text(v.organizationName),
      inviterName: text(v.inviterName),
      expiresInDays: typeof v.expiresInDays === "number" ? v.expiresInDays : 0,
    }))
    .filter((v) => v.token !== "");
}

export interface RepairNeededOrganization {
  id: string;
  name: string;
  role: string;
}

export const canRepair = (role: string) => role === "owner" || role === "admin";

export function repairGroups(list: readonly RepairNeededOrganization[]) {
  return { canHelp: list.filter((o) => canRepair(o.role)), waiting: list.filter((o) => !canRepair(o.role)) };
}

export interface RecoveryNotice {
  title: string;
  description: string;
}

/** The notice of a workspace created while its setup still runs, by where it was created. */
export function recoveryNotice(repairSource: string | undefined, workspaceName: string | undefined): RecoveryNotice | null {
  const name = workspaceName?.trim() ? workspaceName : undefined;
  if (repairSource === "signup") {
    const rest = "was created successfully, but setup hit a temporary issue. Sign in stays active, and this screen will show the workspace again once repair finishes.";
    return {
      title: "Workspace created, setup still running",
      description: name ? `${name} ${rest}` : `Your workspace ${rest}`,
    };
  }
  if (repairSource === "create-org") {
    const rest = "was created successfully, but setup hit a temporary issue. It will appear here again once repair finishes.";
    return {
      title: "Organization created, setup still running",
      description: name ? `${name} ${rest}` : `Your organization ${rest}`,
    };
  }
  return null;
}
