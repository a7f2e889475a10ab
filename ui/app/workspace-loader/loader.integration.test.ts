// @vitest-environment jsdom
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { ChatApiClient } from "../../messaging/chat-api/client";
import { createChannelStore, timelineSinkOf } from "../../messaging/store/channel-store";
import { RealtimeConnection } from "../../realtime/connection";
import { createDispatcher } from "../../realtime/dispatcher";
import { eventually, twoMemberWorkspace, type TwoMemberWorkspace } from "../../realtime/testing/service-fixture";
import { WorkspaceLoader, type LoaderActions, type LoaderInputs } from "./loader";

let ws: TwoMemberWorkspace;

beforeAll(async () => {
  ws = await twoMemberWorkspace();
}, 30_000);

afterAll(async () => {
  await ws?.service.stop();
});

describe("workspace loader against orbisk-service", () => {
  it("loads Bob's workspace, opens general live and counts unread messages of other channels", async () => {
    for (const level of ["info", "warn", "error"] as const) vi.spyOn(console, level).mockImplementation(() => undefined);
    const chatApi = new ChatApiClient(ws.service.chatApiUrl);
    const channelStore = createChannelStore({ api: chatApi, cdnBaseUrl: ws.service.cdnBaseUrl });
    const connection = new RealtimeConnection({
      url: ws.service.chatWsUrl,
      dispatch: createDispatcher({ timeline: timelineSinkOf(channelStore), board: () => undefined, notify: () => undefined }),
    });
    const loader = new WorkspaceLoader({ chatApi, channelStore, connection, workspaceBaseUrl: ws.service.baseApiUrl });
    let inputs: LoaderInputs = { token: ws.bob.token, userId: ws.bob.userId, orgId: ws.bob.orgId, channelId: undefined, view: undefined, transitioning: false };
    const actions: LoaderActions = {
      selectChannel: (id) => {
        inputs = { ...inputs, channelId: id, view: undefined };
        queueMicrotask(() => loader.update(inputs, actions));
      },
      goHome: () => undefined,
      clearSelection: () => undefined,
      closeThreadPanel: () => undefined,
      handleSessionInvalid: () => {
        throw new Error("the session should stay valid");
      },
    };
    loader.update(inputs, actions);

    await eventually(() => connection.connectionState === "authenticated" && channelStore.getState().channelId === ws.generalId, "general to open");
    await eventually(() => loader.state.hasLoadedOrganizations && loader.state.currentUser !== null && loader.state.orgMembers.length === 2, "the workspace data");
    expect(loader.state.currentUser).toMatchObject({ first_name: "Bob", last_name: "Member" });
    expect(loader.state.userOrganizations.map((org) => org.id)).toEqual([ws.bob.orgId]);
    expect(loader.state.currentOrgName).toMatch(/^Acme /);
    expect(loader.state.hasLoadedPendingInvitations).toBe(true);
    expect(Object.keys(loader.state.presence).sort()).toEqual([ws.alice.userId, ws.bob.userId].sort());

    // A message in the open channel arrives live; one in another channel raises that channel's count.
    await ws.service.chat(`/channels/${ws.generalId}/messages`, { token: ws.alice.token, body: { text: "<p>hello Bob</p>" } });
    await eventually(() => [...channelStore.getState().messages.values()].some((m) => m.text === "<p>hello Bob</p>"), "the live message");
    const { channel } = await ws.service.chat<{ channel: { id: string } }>("/channels", { token: ws.alice.token, body: { name: "design", isPublic: true } });
    await eventually(() => loader.state.channels.some((c) => c.id === String(channel.id)), "the new channel in Bob's list");
    await ws.service.chat(`/channels/${channel.id}/messages`, { token: ws.alice.token, body: { text: "<p>elsewhere</p>" } });
    await eventually(() => loader.state.channels.find((c) => c.id === String(channel.id))?.unread_count === 1, "the unread count of design");
    expect(loader.state.channels.find((c) => c.id === ws.generalId)?.unread_count ?? 0).toBe(0);

    loader.dispose();
    expect(connection.connectionState).toBe("closed");
  }, 60_000);
});
