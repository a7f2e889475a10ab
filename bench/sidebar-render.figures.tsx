// @vitest-environment jsdom
/**
 * Sidebar render time with 500 channels and 200 direct messages (plus 250
 * members, 50 of them without a conversation): the first render, and a
 * re-render after one unread count changed, as a live update causes.
 */
import { act } from "react";
import { createRoot } from "react-dom/client";
import { expect, it } from "vitest";
import { SidebarDataProvider, type SidebarData } from "../ui/app/sidebar-data";
import type { Channel } from "../ui/messaging/chat-api/wire";
import { WorkspaceSidebar } from "../ui/messaging/sidebar";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
window.matchMedia ??= ((query: string) =>
  ({ matches: false, media: query, addEventListener() {}, removeEventListener() {} }) as unknown as MediaQueryList);

const CHANNELS = 500;
const DMS = 200;
const MEMBERS = 250;

const channel = (i: number, dm: boolean): Channel => ({
  id: `${dm ? "d" : "c"}${i}`,
  name: dm ? `DM-person${i}@orbisk.dev` : `channel-${i}`,
  is_dm: dm,
  is_public: i % 7 !== 0,
  org_id: "o1",
  created_at: "2026-01-01T00:00:00Z",
  unread_count: i % 5 === 0 ? i % 13 : 0,
  dm_other_user_email: dm ? `person${i}@orbisk.dev` : null,
  dm_other_user_name: dm ? `Person ${i}` : null,
});

function data(channels: Channel[], directMessages: Channel[]): SidebarData {
  const members = Array.from({ length: MEMBERS }, (_, i) => ({
    id: `u${i}`,
    email: `person${i}@orbisk.dev`,
    first_name: "Person",
    last_name: String(i),
    presence: "unknown" as const,
  }));
  const noop = () => undefined;
  return {
    channels,
    directMessages,
    members,
    presence: Object.fromEntries(members.map((member, i) => [member.id, i % 3 === 0 ? "online" : "offline"])),
    workspaces: [{ id: "o1", name: "Orbisk Demo", role: "owner" }],
    selectedChannelId: "c1",
    currentUserId: "u0",
    currentUser: { email: "person0@orbisk.dev", first_name: "Person", last_name: "0" },
    workspaceId: "o1",
    workspaceName: "Orbisk Demo",
    currentRole: "owner",
    token: "t",
    theme: "light",
    view: null,
    boardId: null,
    pendingInvitationCount: 2,
    settingsOpen: false,
    navigate: noop,
    openCreateChannel: noop,
    createDirectMessage: async () => undefined,
    openCreateWorkspace: noop,
    toggleTheme: noop,
    openProfile: noop,
    openSettings: noop,
    signOut: noop,
    membersUpdated: noop,
    switchWorkspace: async () => true,
    sessionInvalid: noop,
  };
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)] as number;

it("prints the sidebar's render times", () => {
  const channels = Array.from({ length: CHANNELS }, (_, i) => channel(i, false));
  const dms = Array.from({ length: DMS }, (_, i) => channel(i, true));
  const first: number[] = [];
  const update: number[] = [];
  for (let run = 0; run < 15; run += 1) {
    const host = document.createElement("div");
    document.body.append(host);
    const root = createRoot(host);
    let t = performance.now();
    act(() => root.render(<SidebarDataProvider value={data(channels, dms)}><WorkspaceSidebar /></SidebarDataProvider>));
    first.push(performance.now() - t);
    const changed = channels.map((c, i) => (i === 250 ? { ...c, unread_count: run + 1 } : c));
    t = performance.now();
    act(() => root.render(<SidebarDataProvider value={data(changed, dms)}><WorkspaceSidebar /></SidebarDataProvider>));
    update.push(performance.now() - t);
    expect(host.querySelectorAll("[data-channel-id]").length).toBe(CHANNELS + DMS);
    act(() => root.unmount());
    host.remove();
  }
  console.log(
    `[bench] sidebar, ${CHANNELS} channels + ${DMS} direct messages + ${MEMBERS - DMS} members without one (jsdom, 15 runs): ` +
      `first render median ${median(first).toFixed(1)} ms, re-render after one unread change median ${median(update).toFixed(1)} ms`,
  );
});
