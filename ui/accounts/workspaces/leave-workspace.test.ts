import { afterEach, expect, it, vi } from "vitest";
import { leaveWorkspace } from "./leave-workspace";

afterEach(() => vi.unstubAllGlobals());

it.each([
  ["hands the next workspace's session to the transition", 200, { token: "t-2", orgId: "org-2" }, null, ["transition:t-2:org-2"]],
  ["hands a session without workspace on when none is left", 200, { token: "t-3", orgId: null }, null, ["transition:t-3:null"]],
  ["fails with the service's text", 409, { error: "Transfer ownership before leaving the workspace" }, "Transfer ownership before leaving the workspace", []],
  ["fails with its own text without one", 500, {}, "Failed to leave workspace", []],
  ["fails when the answer holds no session", 200, { orgId: "org-2" }, "Failed to leave workspace", []],
  ["ends the session on 401", 401, { error: "Invalid session" }, "Session expired", ["sessionInvalid"]],
])("%s", async (_name, status, body, failure, expected) => {
  const fetchMock = vi.fn(async () => new Response(JSON.stringify(body), { status, headers: { "Content-Type": "application/json" } }));
  vi.stubGlobal("fetch", fetchMock);
  const log: string[] = [];
  const done = leaveWorkspace("org-1", {
    token: "t-1",
    handleSessionInvalid: () => void log.push("sessionInvalid"),
    runSessionTransition: async (token, orgId) => void log.push(`transition:${token}:${orgId}`),
  });
  if (failure === null) await done;
  else await expect(done).rejects.toThrow(failure);
  expect(log).toEqual(expected);
  const [url, init] = fetchMock.mock.calls[0] as unknown as [string, RequestInit];
  expect(url).toMatch(/\/orgs\/org-1\/leave$/);
  expect(init.method).toBe("POST");
});
