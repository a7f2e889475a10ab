/**
 * The start page carries its stylesheet inside itself: the built index.html's
 * `<link rel="stylesheet">` to one of the build's own CSS files becomes a
 * `<style>` element holding that file. The page then paints and runs its
 * scripts without first fetching a stylesheet (a linked one holds back both
 * the first paint and every script until it has arrived).
 */

/** A link element that loads a stylesheet: its whole tag and its address. */
const STYLESHEET_LINK = /<link\b[^>]*\brel=["']?stylesheet["']?[^>]*>/gi;
const HREF = /\bhref=["']?([^"'\s>]+)["']?/i;
/** A url() or @import address that is neither absolute nor rooted at the site. */
const RELATIVE_URL = /(?:url\(\s*|@import\s+)["']?(?![a-z][a-z0-9+.-]*:|\/|#)[^"')\s]/i;

/**
 * Replaces each stylesheet link whose address `read` can answer (a file of
 * this build) with the file's text in a `<style>` element; other links stay.
 * A stylesheet that could end the style element early, or that names files
 * by addresses relative to itself (which would then resolve against the
 * page's address instead), is left linked.
 */
export function inlineStylesheets(html: string, read: (href: string) => string | undefined): string {
  return html.replace(STYLESHEET_LINK, (tag) => {
    const href = HREF.exec(tag)?.[1];
    const css = href === undefined ? undefined : read(href);
    if (css === undefined || /<\/style/i.test(css) || RELATIVE_URL.test(css)) return tag;
    return `<style>${css}</style>`;
  });
}
