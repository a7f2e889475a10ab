// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { installBridge } from "./testing/fake-bridge";
import { requestWindowAttention } from "./attention";

afterEach(() => {
  delete window.__ORBISK_INTERNALS__;
});

describe("window attention for a notification", () => {
  it.each([
    { inHost: true, focused: false, title: "Sam", asks: true },
    { inHost: true, focused: true, title: "Sam", asks: false },
    { inHost: true, focused: false, title: "", asks: false },
    { inHost: false, focused: false, title: "Sam", asks: false },
  ])("in host $inHost, focused $focused, title '$title': asks $asks", ({ inHost, focused, title, asks }) => {
    const bridge = inHost ? installBridge({ "window/request-attention": () => null }) : null;
    vi.spyOn(document, "hasFocus").mockReturnValue(focused);
    requestWindowAttention(title);
    expect(bridge?.calls.map((call) => call.operation) ?? []).toEqual(asks ? ["window/request-attention"] : []);
  });

  it("only warns when the host refuses", async () => {
    installBridge({});
    vi.spyOn(document, "hasFocus").mockReturnValue(false);
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    requestWindowAttention("Sam");
    await vi.waitFor(() => expect(warn).toHaveBeenCalledWith("[os-notifications] could not mark the window for attention", "window/request-attention not allowed"));
  });
});
