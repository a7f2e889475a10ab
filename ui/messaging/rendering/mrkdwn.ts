/**
 * mrkdwn, the light markup of app messages, parsed line by line into a small
 * tree that the view draws. Nothing here produces HTML.
 */

export type Inline =
  | { kind: "text"; text: string }
  | { kind: "link"; href: string; label: string }
  | { kind: "code"; text: string }
  | { kind: "bold" | "italic" | "strike"; children: Inline[] };

export type MrkdwnLine =
  | { kind: "text"; inline: Inline[] }
  | { kind: "bar"; leading: Inline[]; filled: number; empty: number; trailing: Inline[] };

export type MrkdwnBlock =
  | { kind: "list"; items: Inline[][] }
  | { kind: "quote"; lines: Inline[][] }
  | { kind: "paragraph"; lines: MrkdwnLine[] };

const LINK = /<(https?:\/\/[^|>\s]+)(?:\|([^>]*))?>/g;
const CODE = /`([^`\r\n]+)`/g;
const EMPHASIS = /\*\*(.+?)\*\*|\*([^*\r\n]+?)\*|(?<![\p{L}\p{N}])_([^_\r\n]+?)_(?![\p{L}\p{N}])|~([^~\r\n]+?)~/gu;
const BULLET = /^\s*[-*•] (.*)$/;
const QUOTE = /^>\s?(.*)$/;
const BAR = /([▓░]+)/;

function splitBy(text: string, pattern: RegExp, make: (match: RegExpExecArray) => Inline, rest: (text: string) => Inline[]): Inline[] {
  const out: Inline[] = [];
  let from = 0;
  pattern.lastIndex = 0;
  for (let match = pattern.exec(text); match; match = pattern.exec(text)) {
    if (match.index > from) out.push(...rest(text.slice(from, match.index)));
    out.push(make(match));
    from = match.index + match[0].length;
  }
  if (from < text.length) out.push(...rest(text.slice(from)));
  return out;
}

function emphasis(text: string): Inline[] {
  return splitBy(
    text,
    new RegExp(EMPHASIS.source, EMPHASIS.flags),
    (match) => {
      if (match[1] !== undefined) return { kind: "bold", children: emphasis(match[1]) };
      if (match[2] !== undefined) return { kind: "bold", children: emphasis(match[2]) };
      if (match[3] !== undefined) return { kind: "italic", children: emphasis(match[3]) };
      return { kind: "strike", children: emphasis(match[4] ?? "") };
    },
    (plain) => (plain ? [{ kind: "text", text: plain }] : []),
  );
}

function codeSpans(text: string): Inline[] {
  return splitBy(text, new RegExp(CODE.source, CODE.flags), (match) => ({ kind: "code", text: match[1] ?? "" }), emphasis);
}

/** One line's inline markup: links, then code spans, then emphasis in what remains. */
export function parseInline(text: string): Inline[] {
  return splitBy(
    text,
    new RegExp(LINK.source, LINK.flags),
    (match) => {
      const href = match[1] ?? "";
      const label = match[2]?.trim();
      return { kind: "link", href, label: label ? label : href };
    },
    codeSpans,
  );
}

function parseTextLine(line: string): MrkdwnLine {
  const bar = BAR.exec(line);
  if (bar) {
    const run = bar[1] ?? "";
    const filledRun = /^▓*/.exec(run)?.[0] ?? "";
    const emptyRun = /^░*/.exec(run.slice(filledRun.length))?.[0] ?? "";
    if (filledRun.length + emptyRun.length === run.length) {
      const end = bar.index + run.length;
      return {
        kind: "bar",
        leading: parseInline(line.slice(0, bar.index)),
        filled: filledRun.length,
        empty: emptyRun.length,
        trailing: parseInline(line.slice(end)),
      };
    }
  }
  return { kind: "text", inline: parseInline(line) };
}

/** Parses mrkdwn text into lists, quotes and paragraphs. */
export function parseMrkdwn(text: string): MrkdwnBlock[] {
  const blocks: MrkdwnBlock[] = [];
  for (const line of text.split(/\r?\n/)) {
    const last = blocks[blocks.length - 1];
    const bullet = BULLET.exec(line);
    if (bullet) {
      const item = parseInline(bullet[1] ?? "");
      if (last?.kind === "list") last.items.push(item);
      else blocks.push({ kind: "list", items: [item] });
      continue;
    }
    const quote = QUOTE.exec(line);
    if (quote) {
      const line = parseInline(quote[1] ?? "");
      if (last?.kind === "quote") last.lines.push(line);
      else blocks.push({ kind: "quote", lines: [line] });
      continue;
    }
    if (last?.kind === "paragraph") last.lines.push(parseTextLine(line));
    else blocks.push({ kind: "paragraph", lines: [parseTextLine(line)] });
  }
  return blocks;
}
