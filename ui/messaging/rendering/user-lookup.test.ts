import { describe, expect, it, vi } from "vitest";
import { createUserLookup } from "./user-lookup";

describe("the user lookup cache", () => {
  it("concurrent lookups of one id share one request and the answer is kept", async () => {
    let release: (value: { user: Record<string, unknown> }) => void = () => undefined;
    const fetchUser = vi.fn(() => new Promise<{ user: Record<string, unknown> }>((resolve) => (release = resolve)));
    const lookup = createUserLookup(fetchUser);
    const first = lookup.load("u1", "tok");
    const second = lookup.load("u1", "tok");
    release({ user: { id: "u1", email: "j@x.test", first_name: "Jane", last_name: "Doe", fullName: "Jane Doe" } });
    expect(await first).toEqual({ id: "u1", email: "j@x.test", firstName: "Jane", lastName: "Doe", fullName: "Jane Doe" });
    expect(await second).toBe(await first);
    expect(await lookup.load("u1", "tok")).toBe(await first);
    expect(fetchUser).toHaveBeenCalledTimes(1);
    expect(lookup.peek("u1")?.fullName).toBe("Jane Doe");
  });

  it("a failed lookup is logged, gives nothing and is tried again only after a minute", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const fetchUser = vi.fn().mockRejectedValueOnce(new Error("404")).mockResolvedValueOnce({ user: { first_name: "Sam", last_name: "" } });
    let clock = 1_000;
    const lookup = createUserLookup(fetchUser, () => clock);
    expect(await lookup.load("u2", "tok")).toBeUndefined();
    expect(warn).toHaveBeenCalled();
    expect(lookup.peek("u2")).toBeUndefined();
    clock += 59_999;
    expect(await lookup.load("u2", "tok")).toBeUndefined();
    expect(fetchUser).toHaveBeenCalledTimes(1);
    clock += 1;
    expect((await lookup.load("u2", "tok"))?.fullName).toBe("Sam");
    expect(fetchUser).toHaveBeenCalledTimes(2);
  });

  it("tells subscribers when a user arrives", async () => {
    const lookup = createUserLookup(async () => ({ user: { fullName: "A B" } }));
    const listener = vi.fn();
    const unsubscribe = lookup.subscribe(listener);
    await lookup.load("u3", "tok");
    unsubscribe();
    await lookup.load("u4", "tok");
    expect(listener).toHaveBeenCalledTimes(1);
  });

  it("without a token nothing is requested", async () => {
    const fetchUser = vi.fn();
    expect(await createUserLookup(fetchUser).load("u5", null)).toBeUndefined();
    expect(fetchUser).not.toHaveBeenCalled();
  });
});
