import { describe, expect, it } from "vitest";
import { callWebAddress, readCallAddress } from "./call-address";

describe("call addresses", () => {
  it.each([
    ["http://127.0.0.1:8788", "http://127.0.0.1:8788/?workspaceId=w+1&channelId=c%2F2&callId=k%263"],
    ["https://app.orbisk.dev/", "https://app.orbisk.dev/?workspaceId=w+1&channelId=c%2F2&callId=k%263"],
  ])("from %s the address is %s and reads back", (base, expected) => {
    const target = { workspaceId: "w 1", channelId: "c/2", callId: "k&3" };
    const address = callWebAddress(base, target);
    expect(address).toBe(expected);
    expect(readCallAddress(new URL(address).search)).toEqual(target);
  });

  it.each(["", "?channelId=c&callId=k", "?workspaceId=w&callId=k", "?workspaceId=w&channelId=c&callId="])("%s names no call", (search) => {
    expect(readCallAddress(search)).toBeNull();
  });
});
