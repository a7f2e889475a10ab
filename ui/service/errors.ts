/** Error types raised by the request helpers, and the helpers callers use to read them. */

/** A failed answer of the workspace or chat API: the user-facing text, the HTTP status and the parsed body. */
export class OrbiskApiError extends Error {
  override readonly name = "OrbiskApiError";
  readonly status: number;
  /** The parsed JSON error body, or null when the body was not JSON. */
  readonly payload: unknown;

  constructor(message: string, status: number, payload: unknown = null) {
    super(message);
    this.status = status;
    this.payload = payload;
  }
}

/** A failed answer of the task-board endpoints. */
export class TasksApiError extends Error {
  override readonly name = "TasksApiError";
  readonly status: number;

  constructor(message: string, status: number) {
    super(message);
    this.status = status;
  }
}

/** A failed status request of the workspace loader. */
export class WorkspaceLoadStatusError extends Error {
  override readonly name = "WorkspaceLoadStatusError";
  readonly status: number;

  constructor(message: string, status: number) {
    super(message);
    this.status = status;
  }
}

/** The HTTP status of an `OrbiskApiError` or a `WorkspaceLoadStatusError`; null for any other error. */
export function getErrorStatus(error: unknown): number | null {
  if (error instanceof OrbiskApiError || error instanceof WorkspaceLoadStatusError) return error.status;
  return null;
}

export const SESSION_EXPIRED_RETRY_TEXT = "Your session expired. Sign in again and then retry this action.";
export const SESSION_EXPIRED_TEXT = "Your session expired. Please sign in again.";

/** The text a form shows for a failed request: the session wording for a 401, else the message, else the fallback. */
export function sessionExpiredText(
  status: number | null | undefined,
  message: string | null | undefined,
  fallback: string,
): string {
  if (status === 401) return SESSION_EXPIRED_RETRY_TEXT;
  return message || fallback;
}
