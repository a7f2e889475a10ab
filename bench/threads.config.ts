/**
 * Runs the thread panel benchmark by hand (Debian's Chromium against the real
 * service on the end-to-end ports; build the service and run "make ui-e2e" first):
 *   node_modules/.bin/vitest run --config bench/threads.config.ts
 * It prints figures only; nothing here fails on time.
 */
import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    root: ".",
    include: ["bench/threads.bench.ts"],
    environment: "node",
    testTimeout: 900_000,
    hookTimeout: 900_000,
  },
});
