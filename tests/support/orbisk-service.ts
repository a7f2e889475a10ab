/**
 * Test harness for the real local service (build/bin/orbisk-service).
 *
 * Starts the service on loopback with a fresh temporary data folder. The
 * service binds port 0 (any free port) itself and writes the ports it got to
 * a ports file, so no other process can take the port in between; the
 * harness reads that file, waits until "/health" answers, and offers small helpers to sign
 * accounts up, sign in, read the development outbox and stop the process.
 * Used by interface tests that talk to the real service and by the
 * end-to-end tests.
 *
 *   const svc = await startOrbiskService();
 *   const alice = await svc.signUp({ email: "alice@example.test", orgName: "Acme" });
 *   const res = await fetch(`${svc.chatApiUrl}/channels`, { headers: svc.auth(alice.token) });
 *   await svc.stop();
 */
import { spawn, type ChildProcess } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const REPO_ROOT = resolve(dirname(fileURLToPath(import.meta.url)), "../..");

export const SERVICE_BINARY = process.env.ORBISK_SERVICE_BIN ?? join(REPO_ROOT, "build/bin/orbisk-service");
export const DEFAULT_PASSWORD = "orbisk-test-password";

export interface StartOptions {
  /** Extra command-line flags, e.g. ["--billing", "required"]. */
  args?: string[];
  /** Create the demo data (demo@orbisk.dev / sam@orbisk.dev, password "orbisk-demo"). */
  seedDemo?: boolean;
  /** Serve this folder on a second (UI) port; the web build is usually build/ui. */
  uiDir?: string;
  /** Reuse an existing data folder (to test restarts); a fresh temporary one otherwise. */
  dataDir?: string;
  /** Listen on this port (to restart on the port clients already use); any free one otherwise. */
  port?: number;
  /** Development mode ("/dev/outbox"); on by default. */
  dev?: boolean;
  /** Cheapest Argon2id cost for passwords (tests only); on by default. */
  fastPasswordHash?: boolean;
  /** Echo the service's log lines to this test's output. */
  verbose?: boolean;
  /** Milliseconds to wait for "/health"; default 15 000. */
  startTimeoutMs?: number;
}

export interface SignUpOptions {
  email: string;
  password?: string;
  firstName?: string;
  lastName?: string;
  /** Creates a workspace of this name (with its "general" channel) unless an invitation is given. */
  orgName?: string;
  invitationToken?: string;
  timezone?: string;
}

/** Answer of "/auth/signup", "/auth/login" and "/auth/switch-org" (SessionGrant). */
export interface Session {
  token: string;
  userId: string;
  orgId: string;
  email: string;
  password: string;
}

export interface OutboxMail {
  id: number;
  kind: string; // "reset-code" | "invitation"
  to: string;
  subject: string;
  body: string;
  data: Record<string, unknown>;
  createdAt: number;
}

export interface OrbiskService {
  port: number;
  uiPort: number | null;
  dataDir: string;
  /** BASE_API_URL: the workspace API. */
  baseApiUrl: string;
  /** CHAT_API_URL: the chat API (baseApiUrl + "/chat"). */
  chatApiUrl: string;
  /** CHAT_WS_URL: the chat socket. */
  chatWsUrl: string;
  /** CDN_BASE_URL. */
  cdnBaseUrl: string;
  /** http://127.0.0.1:<uiPort> when a UI folder is served. */
  uiUrl: string | null;
  /** The service's output so far (one line per request and socket event). */
  logs(): string;
  /** Headers with the bearer token (and JSON content type). */
  auth(token: string): Record<string, string>;
  /** JSON request against the workspace API (path starts with "/"); throws on a non-2xx answer. */
  api<T = unknown>(path: string, init?: { method?: string; token?: string; body?: unknown }): Promise<T>;
  /** JSON request against the chat API (path relative to "/chat"); throws on a non-2xx answer. */
  chat<T = unknown>(path: string, init?: { method?: string; token?: string; body?: unknown }): Promise<T>;
  signUp(options: SignUpOptions): Promise<Session>;
  login(email: string, password?: string): Promise<Session>;
  switchOrg(token: string, orgId: string): Promise<{ token: string; orgId: string }>;
  /** The development outbox (reset codes, invitation mails), newest last. */
  outbox(): Promise<OutboxMail[]>;
  /** Stops the process (SIGTERM, then SIGKILL after 5 s); removes the temporary data folder unless keepData. */
  stop(options?: { keepData?: boolean }): Promise<void>;
}

export class ServiceRequestError extends Error {
  constructor(
    message: string,
    readonly status: number,
    readonly payload: unknown,
  ) {
    super(message);
    this.name = "ServiceRequestError";
  }
}

/**
 * Asks the system for a free loopback port, for programs that cannot bind
 * port 0 themselves. orbisk-service does not need it.
 */
export async function freePort(): Promise<number> {
  return new Promise((resolvePort, reject) => {
    const server = createServer();
    server.unref();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const address = server.address();
      const port = typeof address === "object" && address ? address.port : 0;
      server.close(() => resolvePort(port));
    });
  });
}

/** Waits until the service has written the ports it bound (or exits). */
async function waitForPorts(file: string, child: ChildProcess, timeoutMs: number, logs: () => string) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    if (child.exitCode !== null) {
      throw new Error(`orbisk-service exited with ${child.exitCode} before binding its ports:\n${logs()}`);
    }
    if (existsSync(file)) {
      return JSON.parse(readFileSync(file, "utf8")) as { port: number; uiPort: number };
    }
    await new Promise((r) => setTimeout(r, 20));
  }
  throw new Error(`orbisk-service did not report its ports within ${timeoutMs} ms:\n${logs()}`);
}

async function waitForHealth(url: string, child: ChildProcess, timeoutMs: number, logs: () => string) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    if (child.exitCode !== null) {
      throw new Error(`orbisk-service exited with ${child.exitCode} before answering:\n${logs()}`);
    }
    try {
      const res = await fetch(url);
      if (res.ok) return;
    } catch {
      // not listening yet
    }
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error(`orbisk-service did not answer ${url} within ${timeoutMs} ms:\n${logs()}`);
}

export async function startOrbiskService(options: StartOptions = {}): Promise<OrbiskService> {
  if (!existsSync(SERVICE_BINARY)) {
    throw new Error(`${SERVICE_BINARY} is missing: build it first (make native)`);
  }
  const ownsData = !options.dataDir;
  const dataDir = options.dataDir ?? mkdtempSync(join(tmpdir(), "orbisk-service-"));
  // The service writes this file (by renaming it into place) once both ports are bound.
  const portsDir = mkdtempSync(join(tmpdir(), "orbisk-ports-"));
  const portsFile = join(portsDir, "ports.json");
  const args = [
    "--port",
    String(options.port ?? 0),
    "--ui-port",
    options.uiDir ? "auto" : "0",
    "--ports-file",
    portsFile,
    "--data",
    dataDir,
  ];
  if (options.uiDir) args.push("--ui-dir", options.uiDir);
  if (options.seedDemo) args.push("--seed", "demo");
  if (options.dev !== false) args.push("--dev");
  if (options.fastPasswordHash !== false) args.push("--fast-password-hash");
  args.push(...(options.args ?? []));

  const child = spawn(SERVICE_BINARY, args, { stdio: ["ignore", "pipe", "pipe"] });
  let output = "";
  const collect = (chunk: Buffer) => {
    const text = chunk.toString();
    output += text;
    if (options.verbose) process.stdout.write(text);
  };
  child.stdout?.on("data", collect);
  child.stderr?.on("data", collect);
  const exited = new Promise<void>((r) => child.once("exit", () => r()));

  let bound: { port: number; uiPort: number };
  try {
    const timeoutMs = options.startTimeoutMs ?? 15_000;
    bound = await waitForPorts(portsFile, child, timeoutMs, () => output);
    await waitForHealth(`http://127.0.0.1:${bound.port}/health`, child, timeoutMs, () => output);
  } catch (error) {
    child.kill("SIGKILL");
    if (ownsData) rmSync(dataDir, { recursive: true, force: true });
    throw error;
  } finally {
    rmSync(portsDir, { recursive: true, force: true });
  }
  const port = bound.port;
  const uiPort = options.uiDir ? bound.uiPort : null;
  const baseApiUrl = `http://127.0.0.1:${port}`;

  const auth = (token: string) => ({ Authorization: `Bearer ${token}`, "Content-Type": "application/json" });

  async function request<T>(url: string, init: { method?: string; token?: string; body?: unknown } = {}): Promise<T> {
    const headers: Record<string, string> = {};
    if (init.token) headers.Authorization = `Bearer ${init.token}`;
    if (init.body !== undefined) headers["Content-Type"] = "application/json";
    const res = await fetch(url, {
      method: init.method ?? (init.body !== undefined ? "POST" : "GET"),
      headers,
      body: init.body !== undefined ? JSON.stringify(init.body) : undefined,
    });
    const text = await res.text();
    let payload: unknown;
    try {
      payload = text ? JSON.parse(text) : null;
    } catch {
      payload = null;
    }
    if (!res.ok) {
      const message =
        payload && typeof payload === "object" && typeof (payload as { error?: unknown }).error === "string"
          ? (payload as { error: string }).error
          : `HTTP ${res.status}`;
      throw new ServiceRequestError(message, res.status, payload);
    }
    return payload as T;
  }

  const api = <T>(path: string, init?: { method?: string; token?: string; body?: unknown }) =>
    request<T>(`${baseApiUrl}${path}`, init);
  const chat = <T>(path: string, init?: { method?: string; token?: string; body?: unknown }) =>
    request<T>(`${baseApiUrl}/chat${path}`, init);

  return {
    port,
    uiPort,
    dataDir,
    baseApiUrl,
    chatApiUrl: `${baseApiUrl}/chat`,
    chatWsUrl: `ws://127.0.0.1:${port}/chat/ws`,
    cdnBaseUrl: `${baseApiUrl}/cdn`,
    uiUrl: uiPort ? `http://127.0.0.1:${uiPort}` : null,
    logs: () => output,
    auth,
    api,
    chat,
    async signUp(o: SignUpOptions): Promise<Session> {
      const password = o.password ?? DEFAULT_PASSWORD;
      const body: Record<string, unknown> = {
        email: o.email,
        password,
        firstName: o.firstName ?? "Test",
        lastName: o.lastName ?? "User",
        timezone: o.timezone ?? "UTC",
      };
      if (o.invitationToken) body.invitationToken = o.invitationToken;
      else if (o.orgName) body.orgName = o.orgName;
      const grant = await api<{ token: string; userId: string; orgId?: string }>("/auth/signup", { body });
      return { token: grant.token, userId: grant.userId, orgId: grant.orgId ?? "", email: o.email, password };
    },
    async login(email: string, password = DEFAULT_PASSWORD): Promise<Session> {
      const grant = await api<{ token: string; userId: string; orgId?: string }>("/auth/login", {
        body: { email, password, explicitWorkspaceSelection: true },
      });
      return { token: grant.token, userId: grant.userId, orgId: grant.orgId ?? "", email, password };
    },
    switchOrg(token: string, orgId: string) {
      return api<{ token: string; orgId: string }>("/auth/switch-org", { token, body: { orgId } });
    },
    async outbox(): Promise<OutboxMail[]> {
      const answer = await api<{ messages: OutboxMail[] }>("/dev/outbox");
      return answer.messages;
    },
    async stop(stopOptions: { keepData?: boolean } = {}) {
      if (child.exitCode === null) {
        child.kill("SIGTERM");
        const timer = setTimeout(() => child.kill("SIGKILL"), 5_000);
        await exited;
        clearTimeout(timer);
      }
      if (ownsData && !stopOptions.keepData) rmSync(dataDir, { recursive: true, force: true });
    },
  };
}
