/**
 * Runs the task board benchmark by hand (it drives Debian's Chromium against
 * the real service on the end-to-end ports, so build the service and run
 * "make ui-e2e" first):
 *   node_modules/.bin/vitest run --config bench/boards/boards.config.ts
 * It prints figures only; nothing here fails on time.
 */
import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    root: ".",
    include: ["bench/boards/boards.bench.ts"],
    environment: "node",
    testTimeout: 900_000,
    hookTimeout: 900_000,
  },
});
