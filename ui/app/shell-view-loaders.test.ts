import { describe, expect, it } from "vitest";
import { mainArea } from "./workspace-address";
import { lazySlotOfView } from "./shell-view-loaders";

describe("the lazily loaded view an address opens", () => {
  it.each([
    ["home", "home"],
    ["activity", "activity"],
    ["tasks", "tasks"],
    ["files", "files"],
    ["apps", "apps"],
    ["app", "apps"],
    ["invites", null],
    ["unknown", null],
    [null, null],
  ] as const)("view=%s loads %s", (view, slot) => {
    expect(lazySlotOfView(view)).toBe(slot);
  });

  it.each(["home", "activity", "tasks", "files", "apps", "app"])("agrees with the main area the shell shows for view=%s", (view) => {
    const area = mainArea({ view, channelId: undefined, selectedChannelName: null, hasLoadedChannels: true, channelLoadError: null });
    expect(lazySlotOfView(view)).toBe(area);
  });
});
