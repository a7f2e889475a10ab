/// <reference types="vitest/config" />
/**
 * Voice message delivery figures, run by hand (they need the e2e web build and
 * the service binary, and take the end-to-end ports):
 *   flock /tmp/orbisk-e2e.lock node_modules/.bin/vitest run --config bench/voice-delivery.config.ts
 * It prints figures; nothing here fails on time.
 */
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import { endpointSettingsFromEnv } from "../ui/service/endpoint-defaults.ts";

export default defineConfig({
  root: ".",
  plugins: [react()],
  define: { __ORBISK_ENDPOINTS__: JSON.stringify(endpointSettingsFromEnv({})) },
  test: {
    include: ["bench/voice-delivery.figures.ts"],
    fileParallelism: false,
    testTimeout: 300_000,
    hookTimeout: 120_000,
  },
});
