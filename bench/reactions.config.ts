/**
 * Runs the reactions benchmark by hand (Debian's Chromium against the real
 * service on the end-to-end ports; build the service and run "make ui-e2e" first):
 *   node_modules/.bin/vitest run --config bench/reactions.config.ts
 * It prints figures only; nothing here fails on time.
 */
import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    root: ".",
    include: ["bench/reactions.bench.ts"],
    environment: "node",
    testTimeout: 600_000,
    hookTimeout: 600_000,
  },
});
