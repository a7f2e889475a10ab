/// <reference types="vitest/config" />
/**
 * Sidebar figures, run by hand (the badge latency needs the e2e web build and
 * the service binary, and takes the end-to-end ports):
 *   flock /tmp/orbisk-e2e.lock node_modules/.bin/vitest run --config bench/sidebar.config.ts
 * Both files print figures; nothing here fails on time.
 */
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import { endpointSettingsFromEnv } from "../ui/service/endpoint-defaults.ts";

export default defineConfig({
  root: ".",
  plugins: [react()],
  define: { __ORBISK_ENDPOINTS__: JSON.stringify(endpointSettingsFromEnv({})) },
  test: {
    include: ["bench/sidebar-*.figures.ts", "bench/sidebar-*.figures.tsx"],
    fileParallelism: false,
    testTimeout: 300_000,
    hookTimeout: 120_000,
  },
});
