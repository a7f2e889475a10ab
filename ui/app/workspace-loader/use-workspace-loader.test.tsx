// @vitest-environment jsdom
import { renderHook, waitFor } from "@testing-library/react";
import { StrictMode, type ReactNode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createChannelStore } from "../../messaging/store/channel-store";
import { CallbackRegistry, ListenerSet } from "../../realtime/registry";
import { useWorkspaceLoader, type WorkspaceLoaderHookInputs } from "./use-workspace-loader";

beforeEach(() => {
  for (const level of ["info", "warn", "error"] as const) vi.spyOn(console, level).mockImplementation(() => undefined);
  vi.stubGlobal("fetch", vi.fn(async () => new Response(JSON.stringify({ orgs: [{ id: "o1", name: "Acme", role: "owner" }] }), { status: 200 })));
});
afterEach(() => vi.unstubAllGlobals());

describe("useWorkspaceLoader", () => {
  it("runs one live loader under StrictMode, selects general through the root and closes the connection on unmount", async () => {
    const channelStore = createChannelStore({
      api: {
        fetchChannelBootstrap: async () => ({ messages: [] }),
        fetchOlderChannelMessages: async () => ({ messages: [] }),
        fetchChannelMessagesAfterSeq: async () => ({ messages: [] }),
      },
    });
    const callbacks = new CallbackRegistry();
    const reconnect = new ListenerSet<[]>();
    const connection = {
      connect: vi.fn(),
      disconnect: vi.fn(),
      joinChannel: vi.fn(),
      markChannelAsRead: vi.fn(),
      subscribe: callbacks.subscribe.bind(callbacks) as never,
      addReconnectListener: (listener: () => void) => reconnect.add(listener),
    };
    const listChannels = vi.fn(async () => ({
      channels: [{ id: "g", name: "general", is_dm: false, is_public: true, org_id: "o1", created_at: "2024-01-01T00:00:00Z" }],
    }));
    const deps = () => ({
      chatApi: { listChannels, queryPresence: async () => ({ users: [] }), createDirectMessage: vi.fn() },
      channelStore,
      connection,
      workspaceBaseUrl: "http://workspace.test",
    });
    const navigateView = vi.fn();
    const inputs: WorkspaceLoaderHookInputs = {
      token: "tok", userId: "u1", orgId: "o1", channelId: undefined, view: undefined, transitioning: false,
      navigateView, clearSelection: vi.fn(), closeThreadPanel: vi.fn(), handleSessionInvalid: vi.fn(),
    };
    const wrapper = ({ children }: { children: ReactNode }) => <StrictMode>{children}</StrictMode>;
    const { result, unmount } = renderHook(() => useWorkspaceLoader(inputs, deps), { wrapper });
    await waitFor(() => expect(result.current.hasLoadedChannels).toBe(true));
    expect(result.current.regularChannels.map((c) => c.id)).toEqual(["g"]);
    expect(result.current.isActiveOrgAccessible).toBe(true);
    expect(navigateView).toHaveBeenCalledWith({ kind: "channel", channelId: "g" });
    expect(reconnect.size).toBe(1);
    unmount();
    expect(connection.disconnect).toHaveBeenCalled();
    expect(reconnect.size).toBe(0);
  });
});
