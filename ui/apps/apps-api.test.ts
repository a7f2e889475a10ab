import { afterEach, describe, expect, it, vi } from "vitest";
import { OrbiskApiError } from "../service/errors";
import { createAppsApi } from "./apps-api";

afterEach(() => vi.unstubAllGlobals());

const api = createAppsApi((...pieces) => `http://service.test/chat/${pieces.map(encodeURIComponent).join("/")}`);

function answer(status: number, body: unknown) {
  const fetch = vi.fn(async () => new Response(body === null ? null : JSON.stringify(body), { status, headers: { "Content-Type": "application/json" } }));
  vi.stubGlobal("fetch", fetch);
  return fetch;
}

describe("apps API", () => {
  it.each([
    ["https://github.com/apps/orbisk/installations/new?state=s", true],
    ["http://127.0.0.1:8787/dev/apps/github/consent?state=s", true],
    ["javascript:alert(document.cookie)", false],
    ["data:text/html,<script>alert(1)</script>", false],
    ["file:///etc/passwd", false],
    ["not an address", false],
  ])("sends the window only to a web consent page: %s", async (installUrl, accepted) => {
    const fetch = answer(200, { state: "s", installUrl });
    const started = api.createInstallUrl("t", "github", "orbisk://apps/return");
    if (accepted) await expect(started).resolves.toEqual({ state: "s", installUrl });
    else await expect(started).rejects.toThrow("Failed to start GitHub installation");
    expect(fetch).toHaveBeenCalledWith("http://service.test/chat/apps/github/install-url", expect.objectContaining({ method: "POST", body: JSON.stringify({ returnUrl: "orbisk://apps/return" }) }));
  });

  it.each([
    [404, { error: "Connection not found" }, "Connection not found"],
    [500, null, "HTTP 500"],
  ])("removing a connection that fails with %s reads %s", async (status, body, message) => {
    answer(status, body);
    const failure = await api.removeInstallation("t", "i1").catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(OrbiskApiError);
    expect(failure).toMatchObject({ status, message });
  });
});
