/**
 * Double-backtick code in message text: ``word`` becomes a `code` element.
 * Works on a parsed fragment, text node by text node, skipping text that
 * already sits inside code, preformatted text or raw-text elements.
 */

const SKIPPED_PARENTS = new Set(["CODE", "PRE", "SCRIPT", "STYLE", "TEXTAREA"]);

export type InlinePiece = { kind: "text"; text: string } | { kind: "code"; text: string };

/**
 * Splits one text into literal text and code spans. A run of exactly two
 * backticks opens a span that the next run of exactly two closes; the content
 * must be non-empty and hold no line break, else everything stays literal.
 */
export function splitDoubleBackticks(text: string): InlinePiece[] {
  const runs: { start: number; end: number }[] = [];
  const runPattern = /`+/g;
  for (let match = runPattern.exec(text); match; match = runPattern.exec(text)) {
    if (match[0].length === 2) runs.push({ start: match.index, end: match.index + 2 });
  }
  const pieces: InlinePiece[] = [];
  let literalFrom = 0;
  let i = 0;
  while (i + 1 < runs.length) {
    const open = runs[i] as { start: number; end: number };
    const close = runs[i + 1] as { start: number; end: number };
    const content = text.slice(open.end, close.start);
    if (content.length === 0 || /[\r\n]/.test(content)) {
      // Not a span: the opening run stays literal and the closing one may open the next span.
      i += 1;
      continue;
    }
    if (open.start > literalFrom) pieces.push({ kind: "text", text: text.slice(literalFrom, open.start) });
    pieces.push({ kind: "code", text: content });
    literalFrom = close.end;
    i += 2;
  }
  if (literalFrom < text.length) pieces.push({ kind: "text", text: text.slice(literalFrom) });
  return pieces;
}

function insideSkippedElement(node: Node, root: Node): boolean {
  for (let parent = node.parentNode; parent && parent !== root; parent = parent.parentNode) {
    if (SKIPPED_PARENTS.has(parent.nodeName)) return true;
  }
  return false;
}

/** Replaces double-backtick spans in the text nodes under `root` with `code` elements. */
export function applyDoubleBacktickCode(root: DocumentFragment | Element): void {
  const doc = root.ownerDocument ?? document;
  const walker = doc.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  const candidates: Text[] = [];
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const text = node as Text;
    if (text.data.includes("``") && !insideSkippedElement(text, root)) candidates.push(text);
  }
  for (const text of candidates) {
    const pieces = splitDoubleBackticks(text.data);
    if (!pieces.some((piece) => piece.kind === "code")) continue;
    const replacement = doc.createDocumentFragment();
    for (const piece of pieces) {
      if (piece.kind === "text") {
        replacement.append(doc.createTextNode(piece.text));
      } else {
        const code = doc.createElement("code");
        code.textContent = piece.text;
        replacement.append(code);
      }
    }
    text.replaceWith(replacement);
  }
}
