import { describe, expect, it } from "vitest";
import { signedOutStartAddress } from "./start-address";

describe("signedOutStartAddress", () => {
  it.each([
    ["signed out at the root", "/", "", "", false, "/login"],
    ["signed out at the root with a fragment", "/", "", "#top", false, "/login#top"],
    ["signed in at the root", "/", "", "", true, null],
    ["an invitation link", "/", "?inviteToken=abc", "", false, null],
    ["another route", "/signup", "", "", false, null],
    ["the sign-in page itself", "/login", "", "", false, null],
  ])("%s", (_case, pathname, search, hash, signedIn, expected) => {
    expect(signedOutStartAddress({ pathname, search, hash }, signedIn)).toBe(expected);
  });
});
