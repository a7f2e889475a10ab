import { afterEach, describe, expect, it, vi } from "vitest";
import { ChatApiClient } from "./client";

afterEach(() => vi.unstubAllGlobals());

describe("chat API operations the service may answer without a body", () => {
  it.each([
    ["inviteChannelMember", (c: ChatApiClient) => c.inviteChannelMember("tok", "c1", { userId: "u2" }), "POST", "/chat/channels/c1/invite"],
    ["updateChannel", (c: ChatApiClient) => c.updateChannel("tok", "c1", { name: "renamed" }), "PATCH", "/chat/channels/c1"],
  ] as const)("%s takes a 204 as success", async (_name, call, method, path) => {
    const fetchStub = vi.fn(async (_url: string, _init: RequestInit) => new Response(null, { status: 204 }));
    vi.stubGlobal("fetch", fetchStub);
    await expect(call(new ChatApiClient("http://service.test/chat"))).resolves.toBeUndefined();
    const [url, init] = fetchStub.mock.calls[0] ?? [];
    expect([init?.method, url && new URL(url).pathname]).toEqual([method, path]);
  });

  it("still hands back the record of a 200 answer", async () => {
    vi.stubGlobal("fetch", vi.fn(async () => new Response(JSON.stringify({ channel: { id: "c1" } }), { status: 200 })));
    await expect(new ChatApiClient("http://service.test/chat").updateChannel("tok", "c1", {})).resolves.toEqual({ channel: { id: "c1" } });
  });
});
