/**
 * Timeline rendering figures in Debian's Chromium. Builds the figures page
 * (bench/rendering-page, never part of the product build) in production mode
 * into build/bench-rendering, serves it on loopback and prints what the page
 * measures. Run by hand:
 *   node_modules/.bin/vitest run --config bench/rendering.config.ts
 * Nothing here fails on time.
 */
import { join, resolve } from "node:path";
import { build } from "vite";
import react from "@vitejs/plugin-react";
import { it } from "vitest";
import { endpointSettingsFromEnv } from "../ui/service/endpoint-defaults.ts";
import { launchChromium } from "../tests/e2e/support/browser";
import { serveFolder } from "../tests/e2e/support/static-server";

const REPO = resolve(import.meta.dirname, "..");
const OUT = join(REPO, "build/bench-rendering");

it("prints timeline rendering figures", async () => {
  // Vitest runs with NODE_ENV "test", which would give React's development build.
  const nodeEnv = process.env.NODE_ENV;
  process.env.NODE_ENV = "production";
  await build({
    configFile: false,
    mode: "production",
    root: join(REPO, "bench/rendering-page"),
    base: "./",
    logLevel: "warn",
    plugins: [react()],
    define: { __ORBISK_ENDPOINTS__: JSON.stringify(endpointSettingsFromEnv({})) },
    build: { outDir: OUT, emptyOutDir: true },
  }).finally(() => {
    process.env.NODE_ENV = nodeEnv;
  });
  const server = await serveFolder(OUT);
  const browser = await launchChromium();
  try {
    const page = await browser.context.newPage();
    await page.setViewportSize({ width: 1280, height: 900 });
    await page.goto(`${server.url}/index.html`);
    await page.waitForFunction(() => typeof window.renderingFigures === "function");
    const lines = await page.evaluate(() => (window.renderingFigures as () => string[])());
    console.log(["", "Timeline rendering (Chromium, production build):", ...lines.map((line) => `  ${line}`)].join("\n"));
  } finally {
    await browser.close();
    await server.close();
  }
});
