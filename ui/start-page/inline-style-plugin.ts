/**
 * The build step that puts the entry stylesheet into index.html (see
 * inline-style.ts). The CSS file stays in the build as well, for anything
 * else that names it.
 */
import type { Plugin } from "vite";
import { inlineStylesheets } from "./inline-style.ts";

export function inlineEntryStylesheet(): Plugin {
  return {
    name: "orbisk-inline-entry-stylesheet",
    apply: "build",
    transformIndexHtml: {
      order: "post",
      handler(html, context) {
        const bundle = context.bundle;
        if (!bundle) return html;
        return inlineStylesheets(html, (href) => {
          const file = bundle[href.replace(/^\//, "")];
          if (file?.type !== "asset") return undefined;
          return typeof file.source === "string" ? file.source : new TextDecoder().decode(file.source);
        });
      },
    },
  };
}
