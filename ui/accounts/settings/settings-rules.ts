/**
 * The rules of the account and workspace settings: the workspace name as the
 * settings accept it, the profile initials, and what the password form allows.
 */

/** The settings' limit of a workspace name (a new workspace allows 50). */
export const WORKSPACE_NAME_LIMIT = 80;
/** The name field takes one character more, so the over-length error can show. */
export const WORKSPACE_NAME_FIELD_LIMIT = WORKSPACE_NAME_LIMIT + 1;
export const PASSWORD_MIN_LENGTH = 6;

/** Trims and collapses every run of white space to one space. */
export function normaliseWorkspaceName(name: string): string {
  return name.trim().replace(/\s+/g, " ");
}

/** Characters as a person counts them (surrogate pairs count once). */
export function characterCount(text: string): number {
  return [...text].length;
}

/** The broken rule of a normalised name, or null when it passes. */
export function workspaceNameError(normalised: string): string | null {
  if (normalised === "") return "Workspace name is required";
  if (characterCount(normalised) > WORKSPACE_NAME_LIMIT) return "Workspace name must be 80 characters or fewer";
  return null;
}

export interface WorkspaceNameState {
  normalised: string;
  /** "{length}/80" of the normalised name. */
  counter: string;
  changed: boolean;
  /** Shown under the field only for a changed name that breaks a rule. */
  visibleError: string | null;
  canSave: boolean;
}

/** What the overview tab shows for the typed name against the current one. */
export function workspaceNameState(typed: string, current: string, saving: boolean): WorkspaceNameState {
  const normalised = normaliseWorkspaceName(typed);
  const changed = normalised !== normaliseWorkspaceName(current);
  const error = workspaceNameError(normalised);
  return {
    normalised,
    counter: `${characterCount(normalised)}/${WORKSPACE_NAME_LIMIT}`,
    changed,
    visibleError: changed ? error : null,
    canSave: changed && error === null && !saving,
  };
}

/** Owners and admins edit the workspace name. */
export function canEditWorkspaceName(role: string): boolean {
  return role === "owner" || role === "admin";
}

/** First character of the first name followed by the first of the last name. */
export function profileInitials(firstName: string, lastName: string): string {
  const first = [...firstName.trim()][0] ?? "";
  const last = [...lastName.trim()][0] ?? "";
  return `${first}${last}`.toUpperCase();
}

export interface PasswordFormState {
  /** The "Valid" mark of the new password. */
  newValid: boolean;
  /** The "Match" mark: the confirmation equals a non-empty new password. */
  matches: boolean;
  canSubmit: boolean;
}

export function passwordFormState(current: string, next: string, confirmation: string, busy: boolean): PasswordFormState {
  const newValid = next.length >= PASSWORD_MIN_LENGTH;
  const matches = next !== "" && confirmation === next;
  return { newValid, matches, canSubmit: !busy && current !== "" && newValid && confirmation === next };
}

/**
 * The failure lines of a refused password change: the service names each
 * rule the new password failed in `errors`; otherwise its one message.
 */
export function passwordFailureLines(payload: unknown, message: string): string[] {
  if (payload !== null && typeof payload === "object" && "errors" in payload) {
    const errors = (payload as { errors: unknown }).errors;
    if (Array.isArray(errors)) {
      const lines = errors.filter((item): item is string => typeof item === "string" && item !== "");
      if (lines.length > 0) return lines;
    }
  }
  return [message];
}
