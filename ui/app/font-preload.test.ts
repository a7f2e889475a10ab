// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import { preloadTextFont } from "./font-preload";

afterEach(() => {
  document.head.replaceChildren();
});

describe("preloadTextFont", () => {
  it("adds one font preload, in the CORS mode fonts are fetched in, however often it runs", () => {
    preloadTextFont();
    preloadTextFont();
    expect(document.head.querySelectorAll("link")).toHaveLength(1);
    const link = document.head.querySelector("link");
    if (!link) throw new Error("no preload link");
    expect(link.rel).toBe("preload");
    expect(link.getAttribute("as")).toBe("font");
    expect(link.type).toBe("font/woff2");
    expect(link.crossOrigin).toBe("anonymous");
    expect(link.getAttribute("href")).toMatch(/Geist-Variable.*\.woff2$/);
  });
});
