// @vitest-environment node
import { createServer, type IncomingMessage, type Server, type ServerResponse } from "node:http";
import type { AddressInfo } from "node:net";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { OrbiskApiError, TasksApiError } from "./errors";
import { createServiceRequests, requestEmpty, requestJson, requestOptionalJson } from "./request";
import { buildUrl } from "./url";

/** A real HTTP server on loopback whose answers the tests choose by path. */
interface Seen {
  method: string;
  headers: IncomingMessage["headers"];
  body: string;
}
let server: Server;
let base = "";
const seen: Seen[] = [];

function answer(res: ServerResponse, status: number, body: string, type = "application/json") {
  res.writeHead(status, { "Content-Type": type });
  res.end(body);
}

const routes: Record<string, (res: ServerResponse, seenRequest: Seen) => void> = {
  "/ok": (res, r) => answer(res, 200, JSON.stringify({ echo: r.body ? (JSON.parse(r.body) as unknown) : null })),
  "/boom": (res) => answer(res, 500, JSON.stringify({ error: "Database is down" })),
  "/empty-error": (res) => answer(res, 400, JSON.stringify({ error: "" })),
  "/gateway": (res) => answer(res, 502, "<html><body>Bad gateway</body></html>", "text/html"),
  "/no-content": (res) => {
    res.writeHead(204);
    res.end();
  },
  "/tasks-bad": (res) => answer(res, 422, JSON.stringify({ error: { code: 1 } })),
  "/tasks-named": (res) => answer(res, 404, JSON.stringify({ error: "Board not found" })),
  "/text": (res) => answer(res, 200, "plain words", "text/plain"),
  "/slow": (res) => setTimeout(() => answer(res, 200, "{}"), 2_000),
  "/teapot": (res) => answer(res, 418, "{}"),
  "/empty": (res) => answer(res, 200, ""),
  // Headers and the start of a body, then nothing more.
  "/stalled-body": (res) => {
    res.writeHead(200, { "Content-Type": "application/json" });
    res.write('{"orgs": [');
  },
};

beforeAll(async () => {
  server = createServer((req, res) => {
    let body = "";
    req.on("data", (chunk: Buffer) => (body += chunk.toString()));
    req.on("end", () => {
      const record = { method: req.method ?? "", headers: req.headers, body };
      seen.push(record);
      const route = routes[new URL(req.url ?? "/", "http://x").pathname.replace(/^\/chat/, "")];
      if (route) route(res, record);
      else answer(res, 404, JSON.stringify({ error: "Unknown route" }));
    });
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
});
afterAll(
  () =>
    new Promise<void>((resolve) => {
      server.closeAllConnections();
      server.close(() => resolve());
    }),
);

const url = (path: string) => buildUrl(base, path);
function last(): Seen {
  const request = seen.at(-1);
  if (!request) throw new Error("the test server has seen no request");
  return request;
}
const service = () =>
  createServiceRequests({ workspace: (...p) => buildUrl(base, ...p), chat: (...p) => buildUrl(base, "chat", ...p) });

describe("JSON request", () => {
  it("sends the bearer token and a JSON body with its content type", async () => {
    const result = await requestJson<{ echo: unknown }>(url("ok"), { method: "POST", token: "t0k", body: { a: 1 } });
    expect(result).toEqual({ echo: { a: 1 } });
    expect(last().headers.authorization).toBe("Bearer t0k");
    expect(last().headers["content-type"]).toBe("application/json");
  });

  it("sends neither body nor content type nor authorization when none is given", async () => {
    await requestJson(url("ok"));
    expect(last().body).toBe("");
    expect(last().headers["content-type"]).toBeUndefined();
    expect(last().headers.authorization).toBeUndefined();
  });

  it.each([
    ["a 500 with a JSON error", "boom", "Database is down", 500, { error: "Database is down" }],
    ["a 502 with an HTML body", "gateway", "Could not load", 502, null],
    ["an empty error text", "empty-error", "Could not load", 400, { error: "" }],
  ])("%s raises OrbiskApiError", async (_name, path, message, status, payload) => {
    const failure = requestJson(url(path), { fallbackError: "Could not load" });
    await expect(failure).rejects.toBeInstanceOf(OrbiskApiError);
    await expect(failure).rejects.toMatchObject({ message, status, payload });
  });

  it("falls back to \"Request failed\" without a caller's text", async () => {
    await expect(requestEmpty(url("gateway"))).rejects.toMatchObject({ message: "Request failed", status: 502 });
  });

  it("the empty-result helper resolves without reading a body", async () => {
    await expect(requestEmpty(url("text"))).resolves.toBeUndefined();
  });
});

describe("answers that may be empty", () => {
  it.each([
    ["a 204", "no-content", undefined],
    ["a 200 with an empty body", "empty", undefined],
    ["a 200 with JSON", "ok", { echo: null }],
  ])("%s", async (_name, path, expected) => {
    await expect(requestOptionalJson(url(path))).resolves.toEqual(expected);
  });
});

describe("time-out over the whole answer", () => {
  it.each([
    ["the JSON helper", () => requestJson(url("stalled-body"), { timeoutMs: 100 })],
    ["the timed helper", () => service().timedRequest("stalled-body", "t", { timeoutMs: 100 })],
  ])("%s gives up on a body that stops arriving after the headers", async (_name, call) => {
    await expect(call()).rejects.toMatchObject({ name: "AbortError" });
  });
});

describe("task-board request", () => {
  it("returns nothing for 204 and never parses its body", async () => {
    await expect(service().tasksRequest("t", "no-content", { method: "DELETE" })).resolves.toBeUndefined();
    expect(last().method).toBe("DELETE");
  });

  it.each([
    ["an error text", "tasks-named", "Board not found", 404],
    ["an error that is not text", "tasks-bad", "Request failed (422)", 422],
    ["an HTML body", "gateway", "Request failed (502)", 502],
  ])("a failure with %s raises TasksApiError", async (_name, path, message, status) => {
    const failure = service().tasksRequest("t", path);
    await expect(failure).rejects.toBeInstanceOf(TasksApiError);
    await expect(failure).rejects.toMatchObject({ message, status });
  });
});

describe("timed request", () => {
  it("answers the raw response and fails with the status line", async () => {
    const response = await service().timedRequest("ok", "t");
    expect(response.status).toBe(200);
    await expect(service().timedRequest("teapot", "t")).rejects.toThrow("HTTP 418: I'm a Teapot");
  });

  it("aborts when the time runs out", async () => {
    await expect(service().timedRequest("slow", "t", { timeoutMs: 50 })).rejects.toMatchObject({ name: "AbortError" });
  });
});

describe("settings request", () => {
  it.each([
    ["JSON", "ok", { echo: null }],
    ["a body that is not JSON", "text", {}],
  ])("answers %s as a record", async (_name, path, expected) => {
    await expect(service().settingsRequest(path, "t")).resolves.toEqual(expected);
  });

  it.each([
    ["boom", "Database is down"],
    ["gateway", "HTTP 502"],
  ])("a failure of %s fails with %j", async (path, message) => {
    await expect(service().settingsRequest(path, "t")).rejects.toThrow(new Error(message));
  });
});
