/// <reference types="vitest/config" />
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import { endpointSettingsFromEnv } from "./ui/service/endpoint-defaults.ts";

// The interface builds from ui/ into build/ui/, which both the service's web
// port and the desktop host's file table serve. The five endpoint settings
// are fixed at build time from the environment.
export default defineConfig({
  root: "ui",
  publicDir: "../assets/public",
  base: "/",
  plugins: [react(), tailwindcss()],
  define: {
    __ORBISK_ENDPOINTS__: JSON.stringify(endpointSettingsFromEnv(process.env)),
  },
  build: {
    outDir: "../build/ui",
    emptyOutDir: true,
    chunkSizeWarningLimit: 2048,
  },
  test: {
    include: ["**/*.test.{ts,tsx}"],
    environment: "jsdom",
    setupFiles: ["./test-setup.ts"],
    restoreMocks: true,
  },
});
