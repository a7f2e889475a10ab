import { describe, expect, it } from "vitest";
import { compactSearch } from "./search";
import { addressWithoutInvitation, mainArea, navigateView, type MainAreaInputs, type ViewNavigation } from "./workspace-address";

describe("view navigation", () => {
  const start = { inviteToken: "inv", channelId: "c1", view: "tasks", boardId: "b1" };
  it.each<[ViewNavigation, Record<string, string>, boolean]>([
    [{ kind: "channel", channelId: "c2" }, { inviteToken: "inv", channelId: "c2" }, true],
    [{ kind: "home" }, { inviteToken: "inv", view: "home" }, true],
    [{ kind: "activity" }, { inviteToken: "inv", view: "activity" }, true],
    [{ kind: "tasks" }, { inviteToken: "inv", view: "tasks" }, true],
    [{ kind: "board", boardId: "b9" }, { inviteToken: "inv", view: "tasks", boardId: "b9" }, true],
    [{ kind: "files" }, { inviteToken: "inv", view: "files" }, true],
    [{ kind: "apps" }, { inviteToken: "inv", view: "apps" }, true],
    [{ kind: "pending-invitations" }, { inviteToken: "inv", view: "invites" }, false],
    [{ kind: "back-to-workspace" }, { inviteToken: "inv", channelId: "c1" }, false],
  ])("%j → %j (closes thread: %s)", (action, search, closesThread) => {
    expect(navigateView(start, action)).toEqual({ search, closesThread });
  });
});

describe("address once an invitation prompt shows", () => {
  it.each([
    [
      "keeps channel, view and board and drops the invitation with the rest",
      { inviteToken: "inv", flow: "acceptInvite", channelId: "c1", view: "tasks", boardId: "b1", createOrg: "true" },
      { channelId: "c1", view: "tasks", boardId: "b1" },
    ],
    ["leaves an address with only the invitation empty", { inviteToken: "inv" }, {}],
  ])("%s", (_name, search, expected) => {
    expect(compactSearch(addressWithoutInvitation(search))).toEqual(expected);
  });
});

describe("main area", () => {
  const base: MainAreaInputs = { view: undefined, channelId: undefined, selectedChannelName: null, hasLoadedChannels: true, channelLoadError: null };
  it.each<[Partial<MainAreaInputs>, string]>([
    [{ view: "invites", selectedChannelName: "general" }, "invites"],
    [{ view: "home" }, "home"],
    [{ view: "activity" }, "activity"],
    [{ view: "tasks" }, "tasks"],
    [{ view: "files" }, "files"],
    [{ view: "app" }, "apps"],
    [{ view: "apps", channelLoadError: "x" }, "apps"],
    [{ channelId: "c1", selectedChannelName: "ASSISTANT" }, "assistant"],
    [{ channelId: "c1", selectedChannelName: "general" }, "channel"],
    [{ channelId: "c1", channelLoadError: "We could not load this workspace right now." }, "load-error"],
    [{ channelLoadError: "We could not load this workspace right now." }, "load-error"],
    [{ channelId: "gone" }, "channel-unavailable"],
    [{ channelId: "c1", hasLoadedChannels: false }, "welcome"],
    [{ view: "unknown" }, "welcome"],
    [{}, "welcome"],
  ])("%j → %s", (inputs, expected) => {
    expect(mainArea({ ...base, ...inputs })).toBe(expected);
  });
});
