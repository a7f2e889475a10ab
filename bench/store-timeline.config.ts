/// <reference types="vitest/config" />
/**
 * Runs the channel-store timeline benchmark by hand:
 *   node_modules/.bin/vitest bench --run --config bench/store-timeline.config.ts
 * It reports figures only; nothing here fails a build on time.
 */
import { defineConfig } from "vite";
import { endpointSettingsFromEnv } from "../ui/service/endpoint-defaults.ts";

export default defineConfig({
  root: ".",
  define: { __ORBISK_ENDPOINTS__: JSON.stringify(endpointSettingsFromEnv({})) },
  test: {
    environment: "node",
    benchmark: { include: ["bench/store-timeline.bench.ts"] },
    execArgv: ["--expose-gc"],
  },
});
