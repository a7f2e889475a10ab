import { beforeEach, describe, expect, it } from "vitest";
import { channelToRestore, markSwitchTarget, railShortcutIndex, rememberChannel } from "./last-channel";

function memoryStore() {
  const map = new Map<string, string>();
  return { getItem: (k: string) => map.get(k) ?? null, setItem: (k: string, v: string) => void map.set(k, v) };
}

describe("last open channel per workspace", () => {
  let store: ReturnType<typeof memoryStore>;
  beforeEach(() => {
    store = memoryStore();
    rememberChannel("org-a", "c-design", store);
  });

  it.each([
    ["after a switch to it, still listed", "org-a", ["c-general", "c-design"], "c-general", "c-design"],
    ["the remembered channel is already open", "org-a", ["c-design"], "c-design", null],
    ["the remembered channel is gone", "org-a", ["c-general"], "c-general", null],
    ["nothing remembered for the workspace", "org-b", ["c-x"], "c-x", null],
  ])("%s", (_, orgId, listed, selected, expected) => {
    markSwitchTarget(orgId);
    expect(channelToRestore(orgId, listed, selected, store)).toBe(expected);
  });

  it("restores only for the activation a switch caused, once", () => {
    expect(channelToRestore("org-a", ["c-design"], null, store)).toBeNull();
    markSwitchTarget("org-a");
    expect(channelToRestore("org-a", ["c-design"], null, store)).toBe("c-design");
    expect(channelToRestore("org-a", ["c-design"], null, store)).toBeNull();
  });
});

describe("rail shortcuts", () => {
  const key = (k: string, mods: Partial<KeyboardEvent> = {}) => ({ key: k, ctrlKey: false, metaKey: false, altKey: false, shiftKey: false, ...mods });
  it.each([
    [key("1", { ctrlKey: true }), 0],
    [key("9", { metaKey: true }), 8],
    [key("0", { ctrlKey: true }), null],
    [key("3"), null],
    [key("3", { ctrlKey: true, shiftKey: true }), null],
    [key("3", { ctrlKey: true, altKey: true }), null],
  ])("%j → %s", (event, index) => expect(railShortcutIndex(event)).toBe(index));
});
