/**
 * The text body of a message: sanitise, double-backtick code, highlighting.
 * The result is memoised by the exact input text (200 entries), because each
 * step parses the text as a document.
 */
import { highlightCodeBlocks } from "./highlight";
import { applyDoubleBacktickCode } from "./inline-code";
import { BoundedMemo } from "./memo";
import { sanitizeMessageHtml } from "./sanitize";

export const TEXT_BODY_MEMO_SIZE = 200;

export const textBodyMemo = new BoundedMemo<string>(TEXT_BODY_MEMO_SIZE);

function processTextBody(text: string): string {
  const clean = sanitizeMessageHtml(text);
  const hasBacktick = clean.includes("`");
  const hasCode = clean.includes("<code");
  if (!hasBacktick && !hasCode) return clean;
  const template = document.createElement("template");
  template.innerHTML = clean;
  const root = template.content;
  if (hasBacktick) applyDoubleBacktickCode(root);
  if (root.querySelector("code")) highlightCodeBlocks(root);
  const container = document.createElement("div");
  container.append(root);
  // The tree held only allowed markup plus `code` and colouring spans; one more
  // pass keeps the output to the allow-list even if serialising changed it.
  return sanitizeMessageHtml(container.innerHTML);
}

/** Safe HTML for a message's text, memoised by the text. */
export function renderTextBody(text: string): string {
  return textBodyMemo.get(text, processTextBody);
}
