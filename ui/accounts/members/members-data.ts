/**
 * The data of the members tab: reading the service's lists, names and
 * initials, who may do what, the buttons of each member row, the invite form's
 * checks and results, and the confirmation texts. Pure: no React, no requests.
 */
import { idText, isRecord } from "../../shared/values";

export type WorkspaceRole = "owner" | "admin" | "member";

export interface Member {
  id: string;
  first_name: string;
  last_name: string;
  email: string;
  role: WorkspaceRole;
}

export interface Invitation {
  id: string;
  invitee_email: string;
  status: string;
  isExpired: boolean;
  remainingDays: number;
}

export interface AccessRequest {
  id: string;
  requester_email: string;
  /** Unix seconds. */
  updated_at: number;
}

export interface Banner {
  variant: "default" | "destructive";
  message: string;
}

const text = (value: unknown): string => (typeof value === "string" ? value : "");

function readRole(value: unknown): WorkspaceRole {
  return value === "owner" || value === "admin" ? value : "member";
}

function listOf(answer: unknown, key: string): unknown[] {
  if (!isRecord(answer)) return [];
  const list = answer[key];
  return Array.isArray(list) ? list : [];
}

/** The `members` of the memberships answer; entries without an id are dropped. */
export function readMembers(answer: unknown): Member[] {
  return listOf(answer, "members").flatMap((item) => {
    if (!isRecord(item)) return [];
    const id = idText(item.id);
    if (id === null) return [];
    return [{ id, first_name: text(item.first_name), last_name: text(item.last_name), email: text(item.email), role: readRole(item.role) }];
  });
}

/** The `invitations` of the answer that are still pending and not expired. */
export function readPendingInvitations(answer: unknown): Invitation[] {
  return listOf(answer, "invitations").flatMap((item) => {
    if (!isRecord(item)) return [];
    const id = idText(item.id);
    if (id === null || item.status !== "pending" || item.isExpired !== false) return [];
    const days = typeof item.remainingDays === "number" && Number.isFinite(item.remainingDays) ? item.remainingDays : 0;
    return [{ id, invitee_email: text(item.invitee_email), status: "pending", isExpired: false, remainingDays: days }];
  });
}

export function readAccessRequests(answer: unknown): AccessRequest[] {
  return listOf(answer, "requests").flatMap((item) => {
    if (!isRecord(item)) return [];
    const id = idText(item.id);
    if (id === null) return [];
    const updated = typeof item.updated_at === "number" ? item.updated_at : Number(item.updated_at);
    return [{ id, requester_email: text(item.requester_email), updated_at: Number.isFinite(updated) ? updated : 0 }];
  });
}

/** First and last name joined and trimmed, else the e-mail address. */
export function memberName(member: Pick<Member, "first_name" | "last_name" | "email">): string {
  const name = `${member.first_name} ${member.last_name}`.trim();
  return name === "" ? member.email : name;
}

/** First character of the first name (else of the e-mail, upper-cased), then the first of the last name. */
export function memberInitials(member: Pick<Member, "first_name" | "last_name" | "email">): string {
  const first = [...member.first_name][0] ?? ([...member.email][0] ?? "").toUpperCase();
  const last = [...member.last_name][0] ?? "";
  return `${first}${last}`;
}

export function canInvite(role: string): boolean {
  return role === "owner" || role === "admin" || role === "member";
}

export function canManage(role: string): boolean {
  return role === "owner" || role === "admin";
}

/** The list has loaded, the user is the owner, and the only owner in it. */
export function isLastOwner(members: readonly Member[] | null, role: string, userId: string | null): boolean {
  if (members === null || role !== "owner" || !userId) return false;
  const owners = members.filter((m) => m.role === "owner");
  return owners.length === 1 && owners[0]?.id === userId;
}

export type MemberAction = "make-admin" | "make-member" | "transfer" | "remove";

/** The buttons of a member's row for the current user. */
export function memberActions(viewerRole: string, viewerId: string | null, member: Member): MemberAction[] {
  if (member.id === viewerId) return [];
  const actions: MemberAction[] = [];
  if (viewerRole === "owner") {
    if (member.role === "member") actions.push("make-admin");
    if (member.role === "admin") actions.push("make-member");
    if (member.role !== "owner") actions.push("transfer", "remove");
  } else if (viewerRole === "admin" && member.role === "member") {
    actions.push("remove");
  }
  return actions;
}

export const ACTION_LABELS: Record<MemberAction, string> = {
  "make-admin": "Make admin",
  "make-member": "Make member",
  transfer: "Transfer ownership",
  remove: "Remove",
};

export function actionKey(kind: MemberAction | "revoke" | "resend" | "approve" | "deny" | "leave", id = ""): string {
  return `${kind}:${id}`;
}

/** The success line of a member action. */
export function memberActionSuccess(action: MemberAction, name: string): string {
  switch (action) {
    case "make-admin":
      return `${name} is now admin.`;
    case "make-member":
      return `${name} is now member.`;
    case "remove":
      return `${name} was removed from the workspace.`;
    case "transfer":
      return `${name} is now the workspace owner.`;
  }
}

export function expiresText(days: number): string {
  return `Expires in ${days} ${days === 1 ? "day" : "days"}`;
}

/** "Last requested {date, medium} {time, short}" in the reader's time zone. */
export function lastRequestedText(updatedAtSeconds: number, locale?: string, timeZone?: string): string {
  const when = new Date(updatedAtSeconds * 1000).toLocaleString(locale, { dateStyle: "medium", timeStyle: "short", timeZone });
  return `Last requested ${when}`;
}

/** The review banner: the answer's message, then its warning after one space. */
export function reviewBannerText(answer: unknown): string {
  if (!isRecord(answer)) return "";
  const message = text(answer.message);
  const warning = text(answer.warning);
  return warning ? `${message} ${warning}` : message;
}

// The invite form

const EMAIL = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

/** One "Email {n}: ..." line per row that does not hold a valid address. */
export function inviteRowErrors(rows: readonly string[]): string[] {
  return rows.flatMap((row, index) => (EMAIL.test(row.trim()) ? [] : [`Email ${index + 1}: Please enter a valid email address`]));
}

export function inviteAddresses(rows: readonly string[]): string[] {
  return rows.map((row) => row.trim().toLowerCase());
}

export function sendButtonLabel(rowCount: number, sending: boolean): string {
  if (sending) return "Sending Invitations...";
  return rowCount > 1 ? `Send ${rowCount} Invitations` : "Send Invitation";
}

export interface SendResultRow {
  email: string;
  success: boolean;
  warning?: string;
  error?: string;
}

/** One row per `results` entry (sent, maybe with a warning) and one per `failed` entry. */
export function sendResultRows(answer: unknown): SendResultRow[] {
  const sent = listOf(answer, "results").flatMap((item): SendResultRow[] => {
    if (!isRecord(item)) return [];
    const warning = text(item.warning);
    return [{ email: text(item.email), success: true, ...(warning ? { warning } : {}) }];
  });
  const failed = listOf(answer, "failed").flatMap((item): SendResultRow[] => {
    if (!isRecord(item)) return [];
    const error = text(item.error);
    return [{ email: text(item.email), success: false, ...(error ? { error } : {}) }];
  });
  return [...sent, ...failed];
}

export function resultBadge(row: SendResultRow): "Updated" | "Sent" | "Not sent" {
  if (!row.success) return "Not sent";
  return row.warning ? "Updated" : "Sent";
}

export function resultLine(row: SendResultRow): string {
  if (!row.success) return row.error || "Invitation failed";
  return row.warning ? `Invitation sent. ${row.warning}` : "Invitation sent";
}

// Confirmations

export type Confirmation =
  | { kind: "remove"; member: Member }
  | { kind: "transfer"; member: Member }
  | { kind: "revoke"; invitation: Invitation }
  | { kind: "leave" };

export interface ConfirmationText {
  title: string;
  description: string;
  confirmLabel: string;
}

export function confirmationText(confirmation: Confirmation): ConfirmationText {
  switch (confirmation.kind) {
    case "remove": {
      const name = memberName(confirmation.member);
      return { title: `Remove ${name}?`, description: `${name} will immediately lose access to this workspace.`, confirmLabel: "Remove member" };
    }
    case "transfer": {
      const name = memberName(confirmation.member);
      return {
        title: `Transfer ownership to ${name}?`,
        description: `${name} will become the workspace owner, and your role will change to admin.`,
        confirmLabel: "Transfer ownership",
      };
    }
    case "revoke":
      return {
        title: `Revoke invitation for ${confirmation.invitation.invitee_email}?`,
        description: "This invite link will stop working immediately.",
        confirmLabel: "Revoke invitation",
      };
    case "leave":
      return {
        title: "Leave this workspace?",
        description:
          "You will lose access to this workspace immediately. If it is your current workspace, you will be moved to another active workspace or the recovery screen.",
        confirmLabel: "Leave workspace",
      };
  }
}
