/// <reference types="vitest/config" />
/**
 * Timeline rendering figures, run by hand:
 *   node_modules/.bin/vitest run --config bench/rendering.config.ts
 * They print figures only; nothing here fails on time.
 */
import { defineConfig } from "vite";

export default defineConfig({
  root: ".",
  test: {
    include: ["bench/rendering.figures.ts"],
    environment: "node",
    testTimeout: 300_000,
  },
});
