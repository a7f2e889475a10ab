import { describe, expect, it } from "vitest";
import { isChunkLoadError } from "./chunk-load-error";

describe("chunk load failures", () => {
  it.each([
    ["Chromium", new TypeError("Failed to fetch dynamically imported module: http://127.0.0.1:8788/assets/home-x1.js"), true],
    ["Firefox", new TypeError("error loading dynamically imported module: http://127.0.0.1:8788/assets/home-x1.js"), true],
    ["WebKit", new TypeError("Importing a module script failed."), true],
    ["a chunk's stylesheet", new Error("Unable to preload CSS for /assets/boards-x2.css"), true],
    ["a failed API request", new TypeError("Failed to fetch"), false],
    ["an error of the view itself", new TypeError("Cannot read properties of undefined (reading 'id')"), false],
    ["a thrown text that looks like one", "Importing a module script failed.", false],
    ["nothing", undefined, false],
  ])("%s", (_name, error, expected) => {
    expect(isChunkLoadError(error)).toBe(expected);
  });
});
