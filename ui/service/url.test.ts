import { describe, expect, it } from "vitest";
import { buildUrl } from "./url";

describe("buildUrl", () => {
  it.each([
    ["joins pieces onto a base path, trimming slashes and encoding parts", ["http://h/api/", "/channels/", "a b/c"], "http://h/api/channels/a%20b/c"],
    ["turns an encoded slash back into a plain slash", ["http://h", "x%2Fy"], "http://h/x/y"],
    ["encodes a piece that fails to decode as it stands", ["http://h", "50%"], "http://h/50%25"],
    ["decodes then re-encodes an already encoded piece", ["http://h", "a%20b"], "http://h/a%20b"],
    ["drops null, undefined, empty and blank pieces", ["http://h/api", null, undefined, "", "  ", "x"], "http://h/api/x"],
    ["drops inner empty parts", ["http://h", "a//b"], "http://h/a/b"],
    ["strips all trailing slashes of the base path", ["http://h/api///", "x"], "http://h/api/x"],
    ["keeps a bare host as the root path", ["http://h"], "http://h/"],
    ["trims the base", ["  http://h/api  ", "x"], "http://h/api/x"],
    ["encodes reserved characters inside a part", ["http://h", "a?b#c"], "http://h/a%3Fb%23c"],
  ] as const)("%s", (_name, args, expected) => {
    const [base, ...pieces] = args;
    expect(buildUrl(base, ...pieces)).toBe(expected);
  });

  it.each([
    ["0 and false are kept, null and undefined skipped", { a: 0, b: false, c: null, d: undefined, e: "x y" }, "http://h/p?a=0&b=false&e=x+y"],
    ["values are turned into text in the record's order", { z: 2, a: "1" }, "http://h/p?z=2&a=1"],
  ])("query: %s", (_name, query, expected) => {
    expect(buildUrl("http://h", "p", { query })).toBe(expected);
  });

  it.each([
    ["section", "http://h/p#section"],
    ["#section", "http://h/p#section"],
  ])("hash %s gets exactly one #", (hash, expected) => {
    expect(buildUrl("http://h", "p", { hash })).toBe(expected);
  });

  it("keeps empty pieces with allowEmpty and leaves pieces unencoded without encode", () => {
    expect(buildUrl("http://h", "a", "", "b", { allowEmpty: true })).toBe("http://h/a//b");
    expect(buildUrl("http://h", "a%2Fb", { encode: false })).toBe("http://h/a%2Fb");
  });

  it("takes only a plain record as options, never a date or a list", () => {
    expect(() => buildUrl("http://h", new Date(0) as unknown as string)).toThrow("Path segment must be a string, got object");
    expect(() => buildUrl("http://h", ["a"] as unknown as string)).toThrow("Path segment must be a string, got array");
  });

  it.each([
    ["", "Base URL must be a non-empty string"],
    [42, "Base URL must be a non-empty string"],
    ["   ", "Base URL cannot be empty or whitespace"],
    [" /relative ", "Invalid base URL: /relative"],
  ])("rejects the base %j", (base, message) => {
    expect(() => buildUrl(base as string, "x")).toThrow(message);
  });

  it.each([
    ["..", ["http://h/api", "channels", ".."]],
    [".", ["http://h/api", "channels", "."]],
    ["a ../ inside a piece", ["http://h/api", "channels/../orgs"]],
    ["%2e%2e", ["http://h/api", "channels", "%2e%2e"]],
    ["%2E.", ["http://h/api", "channels", "%2E."]],
    ["a decoded %2F around ..", ["http://h/api", "channels", "c1%2F..%2F..%2Forgs"]],
    ["an unencoded piece", ["http://h/api", "a/../b", { encode: false }]],
  ] as const)("refuses a dot part: %s", (_name, args) => {
    const [base, ...pieces] = args;
    expect(() => buildUrl(base, ...(pieces as string[]))).toThrow('must not hold a "." or ".." part');
  });

  it.each([
    ["dots inside a name", "v1.2..3", "http://h/api/v1.2..3"],
    ["three dots", "...", "http://h/api/..."],
    ["a doubly encoded dot pair stays literal", "%252e%252e", "http://h/api/%252e%252e"],
  ])("keeps %s", (_name, piece, expected) => {
    expect(buildUrl("http://h/api", piece)).toBe(expected);
  });

  it("rejects a piece that is not text, naming its type", () => {
    expect(() => buildUrl("http://h", 7 as unknown as string)).toThrow("Path segment must be a string, got number");
  });
});
