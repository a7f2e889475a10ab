/**
 * The user lookup cache: people by id, fetched once per process and shared by
 * every row. Concurrent lookups of one id share one request; a failed lookup is
 * logged, and the id is not asked for again for a minute, so a timeline full
 * of an unknown author's messages does not repeat the request for every row.
 */
import { requestJson } from "../../service/request";
import { workspaceApiUrl } from "../../service/url";

export interface LookedUpUser {
  id: string;
  email: string;
  firstName: string;
  lastName: string;
  fullName: string;
}

type Listener = () => void;

export interface UserLookup {
  /** The cached user, or undefined when not (yet) known. */
  peek(userId: string): LookedUpUser | undefined;
  /** The user, fetching it once when not cached; shares a request in flight. */
  load(userId: string, token: string | null | undefined): Promise<LookedUpUser | undefined>;
  subscribe(listener: Listener): () => void;
}

interface UserAnswer {
  user?: Record<string, unknown> | null;
}

function text(value: unknown): string {
  return typeof value === "string" ? value : "";
}

/** Maps the service's user record (snake_case and camelCase both occur). */
export function toLookedUpUser(userId: string, record: Record<string, unknown>): LookedUpUser {
  const firstName = text(record.firstName) || text(record.first_name);
  const lastName = text(record.lastName) || text(record.last_name);
  const fullName = text(record.fullName) || `${firstName} ${lastName}`.trim();
  return { id: text(record.id) || userId, email: text(record.email), firstName, lastName, fullName };
}

const RETRY_AFTER_FAILURE_MS = 60_000;

export function createUserLookup(
  fetchUser: (userId: string, token: string) => Promise<UserAnswer> = (userId, token) =>
    requestJson<UserAnswer>(workspaceApiUrl("users", userId), { token, fallbackError: "Failed to load user" }),
  now: () => number = Date.now,
): UserLookup {
  const users = new Map<string, LookedUpUser>();
  const inFlight = new Map<string, Promise<LookedUpUser | undefined>>();
  const failedAt = new Map<string, number>();
  const listeners = new Set<Listener>();

  return {
    peek: (userId) => users.get(userId),
    load(userId, token) {
      const known = users.get(userId);
      if (known) return Promise.resolve(known);
      if (!userId || !token) return Promise.resolve(undefined);
      const failed = failedAt.get(userId);
      if (failed !== undefined && now() - failed < RETRY_AFTER_FAILURE_MS) return Promise.resolve(undefined);
      const pending = inFlight.get(userId);
      if (pending) return pending;
      const request = fetchUser(userId, token)
        .then((answer) => {
          if (!answer?.user) throw new Error("the answer holds no user");
          const user = toLookedUpUser(userId, answer.user);
          users.set(userId, user);
          failedAt.delete(userId);
          for (const listener of [...listeners]) listener();
          return user;
        })
        .catch((error: unknown) => {
          console.warn("[UserLookup] Could not load user", userId, error);
          failedAt.set(userId, now());
          return undefined;
        })
        .finally(() => inFlight.delete(userId));
      inFlight.set(userId, request);
      return request;
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

/** The process-wide cache; it outlives sign-out on purpose (people's names do not change with the session). */
export const userLookup = createUserLookup();
