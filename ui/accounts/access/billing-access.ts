/**
 * The workspace access check: asks the service whether the current token's
 * workspace may be entered, remembers the answer per token, and classifies a
 * workspace as usable, held at plan selection, or absent.
 */
import { storedToken } from "../../app/session";
import { OrbiskApiError } from "../../service/errors";
import { requestJson } from "../../service/request";
import { workspaceApiUrl } from "../../service/url";

export interface BillingAccess {
  allowed: boolean;
  requiresPlanSelection: boolean;
  reason?: string;
  /** The verdict could not be obtained (offline, time-out, error status, unreadable answer). */
  unavailable?: boolean;
  /** The service refused the token (401 or 403). */
  sessionInvalid?: boolean;
}

export type WorkspaceClassification = "no-org" | "billing" | "workspace";

export const BILLING_CHECK_TIMEOUT_MS = 5_000;

export interface BillingAccessOptions {
  /** The stored session token at the moment of the check. */
  readToken?: () => string | null;
  isOnline?: () => boolean;
  /** The address of GET "/billing/access". */
  url?: () => string;
  timeoutMs?: number;
}

export interface BillingAccessChecker {
  checkBillingAccess(options?: { forceRefresh?: boolean }): Promise<BillingAccess>;
  classifyWorkspace(orgId: string | null | undefined): Promise<WorkspaceClassification>;
}

const NO_TOKEN: BillingAccess = { allowed: false, requiresPlanSelection: false };
const UNAVAILABLE: BillingAccess = { allowed: false, requiresPlanSelection: false, unavailable: true };
const SESSION_INVALID: BillingAccess = { allowed: false, requiresPlanSelection: false, sessionInvalid: true };

/** The stored session token; none where the page has no storage (or refuses access to it). */
function currentToken(): string | null {
  try {
    return storedToken();
  } catch {
    return null;
  }
}

/** Maps the service's answer (or failure) to a verdict. */
export function billingAccessFromAnswer(answer: unknown): BillingAccess {
  if (typeof answer !== "object" || answer === null || Array.isArray(answer)) return { ...UNAVAILABLE };
  const record = answer as Record<string, unknown>;
  const access: BillingAccess = {
    allowed: record.allowed === true,
    requiresPlanSelection: record.requiresPlanSelection === true,
    unavailable: false,
    sessionInvalid: false,
  };
  if (typeof record.reason === "string") access.reason = record.reason;
  return access;
}

export function billingAccessFromError(error: unknown): BillingAccess {
  if (error instanceof OrbiskApiError && (error.status === 401 || error.status === 403)) return { ...SESSION_INVALID };
  return { ...UNAVAILABLE };
}

export function createBillingAccessChecker(options: BillingAccessOptions = {}): BillingAccessChecker {
  const readToken = options.readToken ?? currentToken;
  const isOnline = options.isOnline ?? (() => (typeof navigator === "undefined" ? true : navigator.onLine));
  const url = options.url ?? (() => workspaceApiUrl("billing", "access"));
  const timeoutMs = options.timeoutMs ?? BILLING_CHECK_TIMEOUT_MS;

  let cached: { token: string; result: BillingAccess } | null = null;
  let inFlight: { token: string; promise: Promise<BillingAccess> } | null = null;

  async function runCheck(token: string): Promise<BillingAccess> {
    const controller = new AbortController();
    const timer = setTimeout(() => controller.abort(), timeoutMs);
    let result: BillingAccess;
    try {
      const answer = await requestJson<unknown>(url(), { token, signal: controller.signal });
      result = billingAccessFromAnswer(answer);
    } catch (error) {
      result = billingAccessFromError(error);
    } finally {
      clearTimeout(timer);
    }
    cached = { token, result };
    return result;
  }

  async function checkBillingAccess({ forceRefresh = false }: { forceRefresh?: boolean } = {}): Promise<BillingAccess> {
    const token = readToken();
    if (!token) {
      cached = null;
      inFlight = null;
      return { ...NO_TOKEN };
    }
    const cachedResult = cached?.token === token ? cached.result : null;
    if (!isOnline()) return cachedResult ?? { ...UNAVAILABLE };
    if (!forceRefresh) {
      if (cachedResult) return cachedResult;
      if (inFlight?.token === token) return inFlight.promise;
    }
    const entry = { token, promise: runCheck(token) };
    inFlight = entry;
    void entry.promise.finally(() => {
      if (inFlight === entry) inFlight = null;
    });
    return entry.promise;
  }

  async function classifyWorkspace(orgId: string | null | undefined): Promise<WorkspaceClassification> {
    if (!orgId) return "no-org";
    const access = await checkBillingAccess({ forceRefresh: true });
    return access.requiresPlanSelection ? "billing" : "workspace";
  }

  return { checkBillingAccess, classifyWorkspace };
}

const processChecker = createBillingAccessChecker();

/** The billing access check of the process, on the stored token. */
export const checkBillingAccess = processChecker.checkBillingAccess;
/** The workspace classification of the process: "no-org", "billing" or "workspace". */
export const classifyWorkspace = processChecker.classifyWorkspace;
