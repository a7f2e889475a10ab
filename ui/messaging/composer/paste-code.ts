/**
 * Pasted plain text that looks like code becomes one code block; these
 * functions decide whether it does and which language it gets.
 */

const HTML_TAG = /<\/?[A-Za-z][A-Za-z0-9-]*(?:\s[^<>]*)?\/?>/;
const CLOSING_TAG = /<\/[A-Za-z][A-Za-z0-9-]*\s*>/;

function lines(text: string): string[] {
  return text.split(/\r?\n/);
}

function anyLine(text: string, pattern: RegExp): boolean {
  return lines(text).some((line) => pattern.test(line));
}

const INDENTED = /^(?: {2,}|\t)/;

/** The tests of code-likeness, in order; each answers for the whole text. */
const TESTS: ((text: string) => boolean)[] = [
  (text) => anyLine(text, /^(?:function|const|let|var|class|import|export|interface|type) /),
  (text) => anyLine(text, /^(?:def|class|import|from|if|elif|else|for|while) /),
  (text) => anyLine(text, /^(?:public|private|protected|class|interface|static|void) /),
  (text) => /[{}[\];()]/.test(text),
  (text) => anyLine(text, INDENTED),
  (text) => text.includes("=>"),
  (text) => HTML_TAG.test(text),
  (text) => anyLine(text, /^(?:#include|using|namespace)/),
  (text) => anyLine(text, /^\$[A-Za-z_][A-Za-z0-9_]*:/),
];

/** Whether pasted plain text should become a code block. */
export function isCodeLike(text: string): boolean {
  const passed = TESTS.filter((test) => test(text)).length;
  if (passed >= 2) return true;
  const multiLine = lines(text).length > 2;
  return multiLine && anyLine(text, INDENTED) && passed >= 1;
}

function parsesAsJson(text: string): boolean {
  try {
    JSON.parse(text);
    return true;
  } catch {
    return false;
  }
}

/** The language of a pasted code block; "null" lets the highlighter choose. */
export function detectPastedLanguage(text: string): string {
  const all = lines(text);
  if (anyLine(text, /^\s*(?:import|export|interface|type|const|let)\b/) || text.includes("=>")) {
    const typed = /:\s*(?:string|number|boolean|any)\s*[;,=]/.test(text) || /\binterface\s+[A-Za-z_$][\w$]*/.test(text);
    return typed ? "typescript" : "javascript";
  }
  if (anyLine(text, /^\s*(?:def|class|import|from)\b/)) return "python";
  for (let i = 0; i + 1 < all.length; i += 1) {
    if (/:\s*$/.test(all[i] ?? "") && /^ {4}\S/.test(all[i + 1] ?? "")) return "python";
  }
  if (HTML_TAG.test(text) && CLOSING_TAG.test(text)) return "html";
  if (anyLine(text, /^\s*[A-Za-z-]+\s*:\s*[^;]+;\s*$/) || anyLine(text, /^[.#][A-Za-z]/)) return "css";
  if (anyLine(text, /^\s*(?:public|private|protected)\s+(?:class|interface|static|void)\b/)) return "java";
  const trimmed = text.trim();
  if (trimmed.startsWith("{") && trimmed.includes(":") && trimmed.endsWith("}") && !HTML_TAG.test(trimmed) && parsesAsJson(trimmed)) return "json";
  return "null";
}
