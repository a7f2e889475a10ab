import { describe, expect, it } from "vitest";
import { checkSessionToken, clearSession, decodeTokenClaims, hasSession, rememberActiveWorkspace, storeGrant, storeSessionToken, tokenOrgId } from "./session";
import { makeToken, memoryStore } from "./test-tokens";

const NOW_MS = 1_800_000_000_500; // 1 800 000 000 s and half a second
const NOW_S = 1_800_000_000;

describe("session-token check", () => {
  it.each([
    ["exp one second ahead", makeToken({ sub: "u1", exp: NOW_S + 1 }), true],
    ["exp equal to the current second", makeToken({ sub: "u1", exp: NOW_S }), false],
    ["exp in the past", makeToken({ sub: "u1", exp: NOW_S - 60 }), false],
    ["no exp", makeToken({ sub: "u1" }), true],
    ["exp as text is ignored", makeToken({ sub: "u1", exp: "0" }), true],
    ["userId instead of sub", makeToken({ userId: "u1" }), true],
    ["blank sub and no userId", makeToken({ sub: "   " }), false],
    ["numeric sub", makeToken({ sub: 42 }), false],
    ["payload that is not base64url", "a.%%%.c", false],
    ["payload that is not JSON", `a.${btoa("nope")}.c`, false],
    ["a single part", "justone", false],
  ])("%s", (_name, token, passes) => {
    expect(checkSessionToken(token, NOW_MS)).toBe(passes);
  });

  it("decodes base64url payloads without padding, including - and _ and non-ASCII text", () => {
    // "~~~" and "???" encode to characters that become "-" and "_" in base64url.
    const claims = { sub: "user-1", orgId: "org ~~~???", name: "Zoë!" };
    const token = makeToken(claims);
    const payload = token.split(".")[1] ?? "";
    expect(payload).not.toContain("=");
    expect(payload.length % 4).not.toBe(0);
    expect(payload).toMatch(/[-_]/);
    expect(decodeTokenClaims(token)).toEqual(claims);
    expect(tokenOrgId(token)).toBe("org ~~~???");
  });
});

describe("session keys", () => {
  it("clears every session key from both stores and leaves the theme", () => {
    const persistent = memoryStore({ token: "t", userId: "u", orgId: "o", orgSwitching: "{}", theme: "dark" });
    const perSession = memoryStore({ checkoutSessionId: "c", checkoutPlanId: "p", other: "x" });
    clearSession({ persistent, perSession });
    expect([...persistent.map.keys()]).toEqual(["theme"]);
    expect([...perSession.map.keys()]).toEqual(["other"]);
  });

  it("treats a stored failing token as no session and removes it", () => {
    const persistent = memoryStore({ token: makeToken({ sub: "u", exp: NOW_S }), userId: "u", theme: "light" });
    const stores = { persistent, perSession: memoryStore() };
    expect(hasSession(stores, NOW_MS)).toBe(false);
    expect(persistent.map.has("token")).toBe(false);
    expect(persistent.map.has("userId")).toBe(false);
  });

  it("stores a grant and removes a stale workspace when the grant has none", () => {
    const persistent = memoryStore({ orgId: "old" });
    storeGrant({ token: "t", userId: "u", orgId: "" }, { persistent, perSession: memoryStore() });
    expect(Object.fromEntries(persistent.map)).toEqual({ token: "t", userId: "u" });
  });
});

describe("active workspace key", () => {
  it.each([
    ["stores a new workspace", "o1", null, "o1"],
    ["replaces another workspace", "o2", "o1", "o2"],
    ["removes the key without a workspace", null, "o1", null],
  ])("%s", (_name, orgId, before, after) => {
    const stores = { persistent: memoryStore(), perSession: memoryStore() };
    if (before) stores.persistent.setItem("orgId", before);
    rememberActiveWorkspace(orgId, stores);
    expect(stores.persistent.getItem("orgId")).toBe(after);
  });

  it("a session transition stores the token and its workspace and keeps the user", () => {
    const stores = { persistent: memoryStore(), perSession: memoryStore() };
    storeGrant({ token: "t1", userId: "u1", orgId: "o1" }, stores);
    storeSessionToken("t2", null, stores);
    expect(["token", "userId", "orgId"].map((key) => stores.persistent.getItem(key))).toEqual(["t2", "u1", null]);
  });
});
