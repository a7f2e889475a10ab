/// <reference types="vitest/config" />
import { readdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { brotliCompressSync, constants as zlib, gzipSync } from "node:zlib";
import { defineConfig, type Plugin } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import { endpointSettingsFromEnv } from "./ui/service/endpoint-defaults.ts";
import { inlineEntryStylesheet } from "./ui/start-page/inline-style-plugin.ts";

// Writes name.br and name.gz beside every text-like file of the build that is
// worth compressing, so that the service's web port sends them as they are.
// Small files and already-compressed formats (images, fonts, media) are left alone.
const compressible = /\.(js|mjs|css|html|svg|json|wasm|txt|map)$/;
const minimumSize = 1024;

function listFiles(folder: string): string[] {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const path = join(folder, entry.name);
    return entry.isDirectory() ? listFiles(path) : entry.isFile() ? [path] : [];
  });
}

function precompress(): Plugin {
  let outDir = "";
  return {
    name: "orbisk-precompress",
    apply: "build",
    configResolved(config) {
      outDir = resolve(config.root, config.build.outDir);
    },
    closeBundle() {
      for (const file of listFiles(outDir)) {
        if (!compressible.test(file) || statSync(file).size < minimumSize) continue;
        const data = readFileSync(file);
        writeFileSync(
          `${file}.br`,
          brotliCompressSync(data, {
            params: {
              [zlib.BROTLI_PARAM_QUALITY]: zlib.BROTLI_MAX_QUALITY,
              [zlib.BROTLI_PARAM_SIZE_HINT]: data.length,
            },
          }),
        );
        writeFileSync(`${file}.gz`, gzipSync(data, { level: zlib.Z_BEST_COMPRESSION }));
      }
    },
  };
}

// The interface builds from ui/ into build/ui/, which both the service's web
// port and the desktop host's file table serve. The five endpoint settings
// are fixed at build time from the environment.
export default defineConfig({
  root: "ui",
  publicDir: "../assets/public",
  base: "/",
  plugins: [react(), tailwindcss(), inlineEntryStylesheet(), precompress()],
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
    // Most suites test plain modules and need no DOM; those that do say so in
    // their first line (`// @vitest-environment jsdom`), which spares every
    // other file the cost of setting up jsdom.
    environment: "node",
    setupFiles: ["./test-setup.ts"],
    restoreMocks: true,
  },
});
