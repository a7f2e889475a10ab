/**
 * Request helpers for the workspace and chat APIs. All of them send and
 * receive JSON, attach the bearer token when one is known, and never retry.
 */
import { OrbiskApiError, TasksApiError } from "./errors";
import { chatApiUrl, workspaceApiUrl } from "./url";

/** Builds an address from path pieces on one service. */
export type PathBuilder = (...pieces: string[]) => string;

export interface RequestOptions extends Omit<RequestInit, "body" | "headers"> {
  token?: string | null;
  /** Sent as JSON text with "Content-Type: application/json". */
  body?: unknown;
  headers?: Record<string, string>;
  /** The message when the failed answer carries no `error` text (default "Request failed"). */
  fallbackError?: string;
  /** Aborts the whole request, the answer's body included, after this many milliseconds. */
  timeoutMs?: number;
}

export interface MethodOptions {
  method?: string;
  body?: unknown;
}

/** Builds the request: the bearer token when known, JSON body and its content type only when a body is given. */
function buildInit(token: string | null | undefined, body: unknown, init: RequestInit & { headers?: Record<string, string> }): RequestInit {
  const headers: Record<string, string> = { ...init.headers };
  if (token) headers.Authorization = `Bearer ${token}`;
  const request: RequestInit = { ...init, headers };
  if (body !== undefined) {
    headers["Content-Type"] = "application/json";
    request.body = JSON.stringify(body);
  }
  return request;
}

async function readJsonOrNull(response: Response): Promise<unknown> {
  try {
    return (await response.json()) as unknown;
  } catch {
    return null;
  }
}

function errorText(payload: unknown): string | null {
  if (payload !== null && typeof payload === "object" && "error" in payload) {
    const text = (payload as { error: unknown }).error;
    if (typeof text === "string" && text !== "") return text;
  }
  return null;
}

async function toApiError(response: Response, fallbackError: string): Promise<OrbiskApiError> {
  const payload = await readJsonOrNull(response);
  return new OrbiskApiError(errorText(payload) ?? fallbackError, response.status, payload);
}

/**
 * Runs `work` with a signal that aborts after `timeoutMs` (or when the
 * caller's own signal aborts). The timer runs until `work` settles, so a body
 * that stops arriving after the headers is cut off too.
 */
async function withTimeout<T>(
  timeoutMs: number | undefined,
  callerSignal: AbortSignal | null | undefined,
  work: (signal: AbortSignal | undefined) => Promise<T>,
): Promise<T> {
  if (timeoutMs === undefined) return work(callerSignal ?? undefined);
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), timeoutMs);
  const forward = () => controller.abort(callerSignal?.reason);
  if (callerSignal?.aborted) forward();
  else callerSignal?.addEventListener("abort", forward, { once: true });
  try {
    return await work(controller.signal);
  } finally {
    clearTimeout(timer);
    callerSignal?.removeEventListener("abort", forward);
  }
}

async function send<T>(url: string, options: RequestOptions, read: (response: Response) => Promise<T>): Promise<T> {
  const { token, body, headers, fallbackError = "Request failed", timeoutMs, signal, ...init } = options;
  return withTimeout(timeoutMs, signal, async (timedSignal) => {
    const request = buildInit(token, body, { ...init, headers: headers ?? {} });
    if (timedSignal) request.signal = timedSignal;
    const response = await fetch(url, request);
    if (!response.ok) throw await toApiError(response, fallbackError);
    return read(response);
  });
}

/** Sends a request and answers its parsed JSON body; a failed answer raises `OrbiskApiError`. */
export async function requestJson<T>(url: string, options: RequestOptions = {}): Promise<T> {
  return send(url, options, async (response) => (await response.json()) as T);
}

/**
 * Sends a request whose answer may be empty: the parsed JSON body, or
 * undefined for a 204 or an empty body. A failed answer raises `OrbiskApiError`.
 */
export async function requestOptionalJson<T>(url: string, options: RequestOptions = {}): Promise<T | undefined> {
  return send(url, options, async (response) => {
    if (response.status === 204) return undefined;
    const text = await response.text();
    return text.trim() === "" ? undefined : (JSON.parse(text) as T);
  });
}

/** Sends a request whose answer has no body worth reading; a failed answer raises `OrbiskApiError`. */
export async function requestEmpty(url: string, options: RequestOptions = {}): Promise<void> {
  await send(url, options, async () => undefined);
}

/**
 * The helpers bound to a service: the task-board helper on the chat API, the
 * timed and settings helpers on the workspace API. The process uses the
 * bound set below; tests bind their own to a service on a free port.
 */
export function createServiceRequests(urls: { workspace: PathBuilder; chat: PathBuilder }) {
  /** A task-board request: nothing for 204, else the parsed JSON; failures raise `TasksApiError`. */
  async function tasksRequest<T>(token: string | null | undefined, path: string, options: MethodOptions = {}): Promise<T | undefined> {
    const response = await fetch(urls.chat(path), buildInit(token, options.body, { method: options.method ?? "GET" }));
    if (!response.ok) {
      const payload = await readJsonOrNull(response);
      const error = payload !== null && typeof payload === "object" ? (payload as { error?: unknown }).error : undefined;
      throw new TasksApiError(typeof error === "string" ? error : `Request failed (${response.status})`, response.status);
    }
    if (response.status === 204) return undefined;
    return (await response.json()) as T;
  }

  /**
   * A workspace API request aborted after `timeoutMs` (default 15,000), body
   * included: the answer is read whole before the timer stops, and handed
   * back as a response held in memory.
   */
  async function timedRequest(
    path: string,
    token: string | null | undefined,
    options: MethodOptions & { timeoutMs?: number } = {},
  ): Promise<Response> {
    return withTimeout(options.timeoutMs ?? 15_000, undefined, async (signal) => {
      const response = await fetch(urls.workspace(path), buildInit(token, options.body, { method: options.method ?? "GET", signal }));
      if (!response.ok) throw new Error(`HTTP ${response.status}: ${response.statusText}`);
      const body = await response.arrayBuffer();
      return new Response(response.status === 204 ? null : body, {
        status: response.status,
        statusText: response.statusText,
        headers: response.headers,
      });
    });
  }

  /** A settings request on the workspace API, never cached; answers the JSON body or an empty record. */
  async function settingsRequest<T extends object = Record<string, unknown>>(
    path: string,
    token: string | null | undefined,
    options: MethodOptions = {},
  ): Promise<T> {
    const response = await fetch(
      urls.workspace(path),
      buildInit(token, options.body, { method: options.method ?? "GET", cache: "no-store" }),
    );
    const payload = await readJsonOrNull(response);
    if (!response.ok) throw new Error(errorText(payload) ?? `HTTP ${response.status}`);
    return (payload !== null && typeof payload === "object" ? payload : {}) as T;
  }

  return { tasksRequest, timedRequest, settingsRequest };
}

export const { tasksRequest, timedRequest, settingsRequest } = createServiceRequests({
  workspace: workspaceApiUrl,
  chat: chatApiUrl,
});
