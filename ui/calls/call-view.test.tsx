// @vitest-environment jsdom
import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { CallPhase } from "./call-flow";
import type { Call } from "./call-record";
import { CallView, type CallViewProps } from "./call-view";

const call: Call = {
  id: "call-1",
  channelId: "ch1",
  createdBy: "u-me",
  kind: "audio",
  status: "ringing",
  startedAt: 1,
  ringExpiresAt: 45_001,
  endedAt: null,
  participants: [{ userId: "u-me", status: "joined", joinedAt: 1, leftAt: null, declinedAt: null }],
};

function view(over: Partial<CallViewProps>) {
  const props: CallViewProps = {
    call,
    authToken: null,
    open: true,
    phase: "starting",
    canEndForEveryone: true,
    timing: null,
    handOff: null,
    onLeave: vi.fn(),
    onEndForEveryone: vi.fn(),
    onRoomLeft: vi.fn(),
    onRoomJoined: vi.fn(),
    ...over,
  };
  return render(<CallView {...props} />);
}

const buttons = () => screen.queryAllByRole("button").map((button) => `${button.textContent}${(button as HTMLButtonElement).disabled ? " (disabled)" : ""}`);

afterEach(cleanup);

describe("the call layer", () => {
  it.each<[string, CallPhase, string | null, boolean, string[]]>([
    ["starting: only Cancel", "starting", null, true, ["Cancel"]],
    ["joining with no token yet", "joining", null, false, ["Cancel"]],
    ["the token arrived while connecting: Leave, and End for the caller", "connecting", "orbisk-dev:x", true, ["End", "Leave"]],
    ["a participant who did not start the call has no End", "live", "orbisk-dev:x", false, ["Leave"]],
    ["leaving disables both", "leaving", "orbisk-dev:x", true, ["End (disabled)", "Leave (disabled)"]],
    ["ending disables both", "ending", "orbisk-dev:x", true, ["End (disabled)", "Leave (disabled)"]],
  ])("%s", (_name, phase, authToken, canEndForEveryone, expected) => {
    view({ phase, authToken, canEndForEveryone });
    expect(buttons()).toEqual(expected);
  });

  it("shows nothing while closed", () => {
    const { container } = view({ open: false });
    expect(container.childElementCount).toBe(0);
  });

  it("a development token says there is no media instead of an empty meeting area, and counts as in the room", () => {
    const onRoomJoined = vi.fn();
    view({ phase: "connecting", authToken: "orbisk-dev:call-1:u-me:abc", onRoomJoined });
    expect(screen.getByRole("status").textContent).toBe("No meeting service is configured: this call has no audio or video.");
    expect(onRoomJoined).toHaveBeenCalledTimes(1);
  });

  it("inside the desktop window the meeting is handed to the browser", () => {
    const open = vi.fn();
    view({ phase: "connecting", authToken: "rtk-token", handOff: { open } });
    screen.getByRole("button", { name: "Open the call in your browser" }).click();
    expect(open).toHaveBeenCalledTimes(1);
    expect(document.querySelector("[data-call-handoff]")?.getAttribute("data-call-handoff")).toBe("ringing");
  });
});
