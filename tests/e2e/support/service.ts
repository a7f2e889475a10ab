/**
 * The service of the browser suites: orbisk-service on the fixed end-to-end
 * ports of this process's lane, serving that lane's web build, with development
 * pages, the demo seed, the least password-hashing cost and a fresh data folder.
 *
 * The suites run in lanes so that two of them can run at once (scripts/run-e2e).
 * Lane 0 (the default) talks to 18787 and serves build/ui-e2e on 18788; lane N
 * adds 10·N to both ports and serves build/ui-e2e-lane<N>, a web build whose
 * endpoints point at its own port (make ui-e2e-lanes). ORBISK_E2E_LANE picks it.
 */
import { spawn, type ChildProcess } from "node:child_process";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

export const E2E_LANE = parseLane(process.env.ORBISK_E2E_LANE);
export const E2E_API_PORT = 18787 + 10 * E2E_LANE;
export const E2E_UI_PORT = 18788 + 10 * E2E_LANE;
const REPO_ROOT = resolve(import.meta.dirname, "../../..");
const BINARY = process.env.ORBISK_SERVICE_BIN ?? join(REPO_ROOT, "build/bin/orbisk-service");
const UI_DIR = join(REPO_ROOT, E2E_LANE === 0 ? "build/ui-e2e" : `build/ui-e2e-lane${E2E_LANE}`);
const UI_TARGET = E2E_LANE === 0 ? "make ui-e2e" : "make ui-e2e-lanes";

function parseLane(value: string | undefined): number {
  if (value === undefined || value === "") return 0;
  const lane = Number(value);
  if (!Number.isInteger(lane) || lane < 0 || lane > 9) throw new Error(`ORBISK_E2E_LANE must be a whole number from 0 to 9, not "${value}"`);
  return lane;
}

export interface OutboxMail {
  kind: string;
  to: string;
  subject: string;
  body: string;
  data: Record<string, unknown>;
}

export interface E2eService {
  apiUrl: string;
  uiUrl: string;
  /** JSON request on the workspace API; throws with the status on a failed answer. */
  api<T>(path: string, init?: { method?: string; token?: string; body?: unknown }): Promise<T>;
  outbox(): Promise<OutboxMail[]>;
  logs(): string;
  /** Stops the process and keeps its data, as a crash or an update would. */
  halt(): Promise<void>;
  /** Starts the process again on the same data and ports. */
  restart(): Promise<void>;
  stop(): Promise<void>;
}

export interface E2eServiceOptions {
  /** "required" holds a workspace without an active subscription at plan selection. */
  billing?: "open" | "required";
  /** More service options (for example "--ffmpeg", PATH). */
  args?: string[];
}

export async function startE2eService(options: E2eServiceOptions = {}): Promise<E2eService> {
  if (!existsSync(BINARY)) throw new Error(`${BINARY} is missing: build it first (make native)`);
  if (!existsSync(join(UI_DIR, "index.html"))) throw new Error(`${UI_DIR} is missing: run "${UI_TARGET}" first`);
  // The ports are fixed (the e2e web build points at them): another service
  // still listening there would answer our health check in our place.
  const busy = await fetch(`http://127.0.0.1:${E2E_API_PORT}/health`).then(() => true, () => false);
  if (busy) throw new Error(`port ${E2E_API_PORT} is already in use: stop the other orbisk-service first`);
  const dataDir = mkdtempSync(join(tmpdir(), "orbisk-e2e-"));
  const apiUrl = `http://127.0.0.1:${E2E_API_PORT}`;
  let output = "";
  let child: ChildProcess;
  let exited: Promise<void>;

  const spawnService = () => {
    child = spawn(
      BINARY,
      [
        ...["--port", String(E2E_API_PORT), "--ui-port", String(E2E_UI_PORT), "--ui-dir", UI_DIR, "--data", dataDir],
        ...["--dev", "--seed", "demo", "--billing", options.billing ?? "open"],
        // Passwords are hashed with Argon2id at its least cost, as in every other
        // suite: the same hashing and checks, without about 0.3 s of CPU for each
        // sign-in and 2 s for the seed's accounts at every start.
        "--fast-password-hash",
        ...(options.args ?? []),
      ],
      { stdio: ["ignore", "pipe", "pipe"] },
    );
    child.stdout?.on("data", (chunk: Buffer) => (output += chunk.toString()));
    child.stderr?.on("data", (chunk: Buffer) => (output += chunk.toString()));
    const current = child;
    exited = new Promise<void>((done) => current.once("exit", () => done()));
  };

  /** Ends the process and keeps its data folder. */
  const halt = async () => {
    if (child.exitCode === null && child.signalCode === null) {
      child.kill("SIGTERM");
      const timer = setTimeout(() => child.kill("SIGKILL"), 5_000);
      await exited;
      clearTimeout(timer);
    }
  };

  const stop = async () => {
    await halt();
    rmSync(dataDir, { recursive: true, force: true });
  };

  const waitHealthy = async () => {
    const deadline = Date.now() + 15_000;
    for (;;) {
      if (child.exitCode !== null) {
        await stop();
        throw new Error(`orbisk-service exited with ${child.exitCode}:\n${output}`);
      }
      const healthy = await fetch(`${apiUrl}/health`).then((r) => r.ok, () => false);
      if (healthy) return;
      if (Date.now() > deadline) {
        await stop();
        throw new Error(`orbisk-service did not become healthy:\n${output}`);
      }
      await new Promise((r) => setTimeout(r, 50));
    }
  };

  spawnService();
  await waitHealthy();

  async function api<T>(path: string, init: { method?: string; token?: string; body?: unknown } = {}): Promise<T> {
    const headers: Record<string, string> = {};
    if (init.token) headers.Authorization = `Bearer ${init.token}`;
    if (init.body !== undefined) headers["Content-Type"] = "application/json";
    const response = await fetch(`${apiUrl}${path}`, {
      method: init.method ?? (init.body === undefined ? "GET" : "POST"),
      headers,
      body: init.body === undefined ? undefined : JSON.stringify(init.body),
    });
    const payload: unknown = await response.json().catch(() => null);
    if (!response.ok) throw new Error(`${path} answered ${response.status}: ${JSON.stringify(payload)}`);
    return payload as T;
  }

  return {
    apiUrl,
    uiUrl: `http://127.0.0.1:${E2E_UI_PORT}`,
    api,
    outbox: async () => (await api<{ messages: OutboxMail[] }>("/dev/outbox")).messages,
    logs: () => output,
    halt,
    restart: async () => {
      await halt();
      spawnService();
      await waitHealthy();
    },
    stop,
  };
}
