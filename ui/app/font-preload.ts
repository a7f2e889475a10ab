/**
 * The interface's text font (Geist, the stylesheet's sans-serif face) starts
 * loading as soon as the entry runs, beside the first render, instead of when
 * the first layout finds text that needs it: the first screen then paints
 * once with its own font rather than waiting on the font's fetch after layout.
 */
import textFontUrl from "../../node_modules/geist/dist/fonts/geist-sans/Geist-Variable.woff2?url";

export function preloadTextFont(doc: Document = document, href: string = textFontUrl): void {
  if (doc.head.querySelector(`link[rel="preload"][href="${CSS.escape(href)}"]`)) return;
  const link = doc.createElement("link");
  link.rel = "preload";
  link.setAttribute("as", "font");
  link.type = "font/woff2";
  // Fonts are fetched in CORS mode; a preload in another mode would not be reused.
  link.crossOrigin = "anonymous";
  link.href = href;
  doc.head.append(link);
}
