// @vitest-environment jsdom
import { rmSync } from "node:fs";
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { startOrbiskService } from "../../tests/support/orbisk-service";
import { RealtimeConnection } from "./connection";
import { createDispatcher } from "./dispatcher";
import type { TimelineEvent } from "./timeline-events";
import { eventually, twoMemberWorkspace, type TwoMemberWorkspace } from "./testing/service-fixture";

let ws: TwoMemberWorkspace;

beforeAll(async () => {
  ws = await twoMemberWorkspace();
}, 30_000);

afterAll(async () => {
  await ws?.service.stop();
  // The restarted service reuses the first one's data folder, which then belongs to this test.
  if (ws) rmSync(ws.service.dataDir, { recursive: true, force: true });
});

describe("real-time connection against orbisk-service", () => {
  it("authenticates, joins, receives messages, survives a restart and stops for good when access is revoked", async () => {
    for (const level of ["info", "warn", "error"] as const) vi.spyOn(console, level).mockImplementation(() => undefined);
    const frames: Record<string, unknown>[] = [];
    const timeline: TimelineEvent[] = [];
    const dispatch = createDispatcher({
      timeline: { apply: (event) => timeline.push(event) },
      board: () => undefined,
      notify: () => undefined,
    });
    const connection = new RealtimeConnection({
      url: ws.service.chatWsUrl,
      dispatch: (raw, context) => {
        frames.push(JSON.parse(raw) as Record<string, unknown>);
        dispatch(raw, context);
      },
    });
    let authentications = 0;
    connection.addReconnectListener(() => (authentications += 1));
    const revoked: unknown[][] = [];
    connection.subscribe("workspaceAccessRevoked", (...args) => revoked.push(args));
    const joins = () => frames.filter((f) => f.type === "joined" && String(f.channelId) === ws.generalId).length;
    const texts = () => timeline.flatMap((e) => (e.type === "message" ? [e.message.text] : []));
    const post = (text: string) =>
      ws.service.chat(`/channels/${ws.generalId}/messages`, { token: ws.alice.token, body: { text } });

    connection.connect(ws.bob.token);
    connection.joinChannel(ws.generalId);
    await eventually(() => connection.connectionState === "authenticated" && joins() === 1, "authentication and join");
    expect(authentications).toBe(1);
    await post("<p>before restart</p>");
    await eventually(() => texts().includes("<p>before restart</p>"), "the first message");

    // The service goes away and comes back on the same port with the same data.
    const { port, dataDir } = ws.service;
    await ws.service.stop({ keepData: true });
    await eventually(() => connection.connectionState === "reconnecting", "the reconnect to be scheduled");
    ws.service = await startOrbiskService({ dataDir, port });
    await eventually(() => authentications === 2 && joins() === 2, "re-authentication and re-join", 20_000);
    await post("<p>after restart</p>");
    await eventually(() => texts().includes("<p>after restart</p>"), "the message after the restart");

    // Alice removes Bob from the workspace: the service closes his socket with 4003.
    await ws.service.api(`/orgs/${ws.alice.orgId}/memberships/${ws.bob.userId}`, { method: "DELETE", token: ws.alice.token });
    await eventually(() => connection.connectionState === "closed", "the connection to close for good");
    expect(revoked).toHaveLength(1);
    expect(revoked[0]?.[0]).toBe(ws.alice.orgId);
    // Closed for good: no reconnect is scheduled, so no later socket can appear.
    expect(connection.reconnectPending).toBe(false);
    expect(authentications).toBe(2);
  }, 60_000);
});
