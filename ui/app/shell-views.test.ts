import { describe, expect, it, vi } from "vitest";
import { createEmptySlotReporter } from "./shell-views";

describe("empty view slots", () => {
  it.each([
    ["a development build names each empty slot once", true, ["home", "home", "channel"], ["home", "channel"]],
    ["a production build says nothing", false, ["home", "channel"], []],
  ] as const)("%s", (_name, enabled, seen, reported) => {
    const log = vi.fn();
    const report = createEmptySlotReporter(enabled, log);
    for (const slot of seen) report(slot);
    expect(log.mock.calls.map(([message]) => /"(\w+)" view slot/.exec(String(message))?.[1])).toEqual(reported);
  });
});
