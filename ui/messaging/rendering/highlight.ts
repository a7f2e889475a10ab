/**
 * Syntax colouring of code blocks with lowlight (highlight.js grammars). The
 * colouring is built as DOM nodes from lowlight's tree, never as HTML text.
 */
import { createLowlight } from "lowlight";
import bash from "highlight.js/lib/languages/bash";
import c from "highlight.js/lib/languages/c";
import cpp from "highlight.js/lib/languages/cpp";
import css from "highlight.js/lib/languages/css";
import go from "highlight.js/lib/languages/go";
import java from "highlight.js/lib/languages/java";
import javascript from "highlight.js/lib/languages/javascript";
import json from "highlight.js/lib/languages/json";
import kotlin from "highlight.js/lib/languages/kotlin";
import php from "highlight.js/lib/languages/php";
import python from "highlight.js/lib/languages/python";
import ruby from "highlight.js/lib/languages/ruby";
import rust from "highlight.js/lib/languages/rust";
import sql from "highlight.js/lib/languages/sql";
import swift from "highlight.js/lib/languages/swift";
import typescript from "highlight.js/lib/languages/typescript";
import xml from "highlight.js/lib/languages/xml";

/** The grammar behind each language name a code block may carry. */
const GRAMMAR_OF_ALIAS: Record<string, string> = {
  javascript: "javascript",
  typescript: "typescript",
  python: "python",
  java: "java",
  cpp: "cpp",
  c: "c",
  css: "css",
  html: "xml",
  xml: "xml",
  json: "json",
  bash: "bash",
  shell: "bash",
  sh: "bash",
  go: "go",
  rust: "rust",
  sql: "sql",
  php: "php",
  ruby: "ruby",
  swift: "swift",
  kotlin: "kotlin",
};

export const messageLowlight = createLowlight({
  bash,
  c,
  cpp,
  css,
  go,
  java,
  javascript,
  json,
  kotlin,
  php,
  python,
  ruby,
  rust,
  sql,
  swift,
  typescript,
  xml,
});

/** The grammar name for a language alias, or null when it is not offered. */
export function grammarFor(language: string | null | undefined): string | null {
  if (!language) return null;
  return Object.hasOwn(GRAMMAR_OF_ALIAS, language) ? (GRAMMAR_OF_ALIAS[language] ?? null) : null;
}

/** The language named by a `language-…` class, or null. */
export function languageOfClass(className: string | null): string | null {
  const match = /(?:^|\s)language-([^\s]+)/.exec(className ?? "");
  return match?.[1] ?? null;
}

interface HastText {
  type: "text";
  value: string;
}
interface HastElement {
  type: "element";
  tagName: string;
  properties?: { className?: unknown };
  children: HastNode[];
}
type HastNode = HastText | HastElement | { type: string };

function appendHast(parent: Node, nodes: HastNode[], doc: Document): void {
  for (const node of nodes) {
    if (node.type === "text") {
      parent.appendChild(doc.createTextNode((node as HastText).value));
    } else if (node.type === "element") {
      const element = node as HastElement;
      const span = doc.createElement("span");
      const classes = element.properties?.className;
      if (Array.isArray(classes)) span.className = classes.filter((name) => typeof name === "string").join(" ");
      appendHast(span, element.children, doc);
      parent.appendChild(span);
    }
  }
}

/** Colours one `code` element in place when its language is offered; returns whether it did. */
export function highlightCodeElement(code: Element): boolean {
  const grammar = grammarFor(languageOfClass(code.getAttribute("class")));
  if (!grammar) return false;
  const source = code.textContent ?? "";
  const tree = messageLowlight.highlight(grammar, source);
  const doc = code.ownerDocument;
  code.replaceChildren();
  appendHast(code, tree.children as HastNode[], doc);
  code.classList.add("hljs");
  return true;
}

/** Colours every `pre > code` under `root`. */
export function highlightCodeBlocks(root: DocumentFragment | Element): void {
  for (const code of root.querySelectorAll("pre code")) highlightCodeElement(code);
}
