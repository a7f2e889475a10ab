/**
 * The one sanitiser of message HTML. DOMPurify does the parsing and cleaning;
 * this file only holds the allow-list: the markup the composer produces.
 * Everything else is unwrapped to its text, script and style vanish with their
 * content, and a link keeps its address only for http, https and mailto.
 */
import DOMPurify, { type Config } from "dompurify";

const ALLOWED_TAGS = ["p", "br", "strong", "em", "s", "u", "code", "pre", "ul", "ol", "li", "a", "span"];

/** Attributes each element may keep; any attribute not listed for its element is dropped. */
const ATTRIBUTES_BY_TAG: Record<string, ReadonlySet<string>> = {
  a: new Set(["href", "target", "rel", "class"]),
  span: new Set(["data-type", "class", "data-id", "data-label", "data-mention-suggestion-char"]),
  // A code block names its language in the class of its `code` element.
  code: new Set(["class"]),
};

const LINK_SCHEMES = /^(?:https?:|mailto:)/i;

/**
 * Class names each element may carry. The page's own utility classes could
 * otherwise let a message cover the window (a full-screen link) or hide text,
 * so only the names the composer and the highlighter write are kept.
 */
const CLASS_RULES: Record<string, (name: string) => boolean> = {
  a: (name) => name === "text-fg" || name === "underline" || name === "hover:text-fg-secondary",
  span: (name) => name === "mention" || /^hljs(?:-[a-z-]{1,32})?$/.test(name) || /^[a-z]{1,16}_$/.test(name),
  code: (name) => /^language-[A-Za-z0-9_+#-]{1,32}$/.test(name) || name === "hljs",
};

const CONFIG: Config = {
  ALLOWED_TAGS,
  ALLOWED_ATTR: ["href", "target", "rel", "class", "data-type", "data-id", "data-label", "data-mention-suggestion-char"],
  ALLOW_DATA_ATTR: false,
  ALLOW_ARIA_ATTR: false,
  ALLOWED_URI_REGEXP: LINK_SCHEMES,
  // Plain-text attributes: only `href` is an address and must match the schemes.
  ADD_URI_SAFE_ATTR: ["target", "rel", "data-type", "data-id", "data-label", "data-mention-suggestion-char"],
  KEEP_CONTENT: true,
  // Never hand back live nodes or templates: a string in, a string out.
  RETURN_DOM: false,
  RETURN_DOM_FRAGMENT: false,
};

let purifier: ReturnType<typeof DOMPurify> | null = null;

function messagePurifier(): ReturnType<typeof DOMPurify> {
  if (purifier) return purifier;
  const instance = DOMPurify(window);
  instance.addHook("uponSanitizeAttribute", (node, data) => {
    const tag = node.nodeName.toLowerCase();
    const allowed = ATTRIBUTES_BY_TAG[tag];
    if (!allowed || !allowed.has(data.attrName)) {
      data.keepAttr = false;
      return;
    }
    if (data.attrName === "class") {
      const allowedName = CLASS_RULES[tag];
      const kept = allowedName ? data.attrValue.split(/\s+/).filter((name) => name !== "" && allowedName(name)) : [];
      if (kept.length > 0) data.attrValue = kept.join(" ");
      else data.keepAttr = false;
    }
  });
  instance.addHook("afterSanitizeAttributes", (node) => {
    if (node.nodeName.toLowerCase() !== "a") return;
    // Links always open outside the window; the page never follows them itself.
    if (node.hasAttribute("href")) {
      node.setAttribute("target", "_blank");
      node.setAttribute("rel", "noopener noreferrer nofollow");
    } else {
      node.removeAttribute("target");
    }
  });
  purifier = instance;
  return instance;
}

/** Cleans message HTML down to the composer's markup. */
export function sanitizeMessageHtml(html: string): string {
  return messagePurifier().sanitize(html, CONFIG) as string;
}

/** Whether a link address may be opened from a message. */
export function isOpenableLink(href: string | null | undefined): href is string {
  return typeof href === "string" && LINK_SCHEMES.test(href.trim());
}
