/** Draws parsed mrkdwn: lists, quotes, paragraphs and bar lines. */
import { Fragment, memo, useMemo } from "react";
import { cn } from "../../components/cn";
import { ExternalLink } from "./external-link";
import { parseInline, parseMrkdwn, type Inline, type MrkdwnLine } from "./mrkdwn";

export function InlineView({ nodes }: { nodes: Inline[] }) {
  return (
    <>
      {nodes.map((node, index) => {
        switch (node.kind) {
          case "text":
            return <Fragment key={index}>{node.text}</Fragment>;
          case "link":
            return (
              <ExternalLink key={index} href={node.href} className="text-accent underline underline-offset-2">
                {node.label}
              </ExternalLink>
            );
          case "code":
            return (
              <code key={index} className="rounded bg-muted px-1 py-px font-mono text-[0.85em] text-destructive">
                {node.text}
              </code>
            );
          case "bold":
            return (
              <strong key={index} className="font-semibold">
                <InlineView nodes={node.children} />
              </strong>
            );
          case "italic":
            return (
              <em key={index}>
                <InlineView nodes={node.children} />
              </em>
            );
          case "strike":
            return (
              <s key={index}>
                <InlineView nodes={node.children} />
              </s>
            );
        }
      })}
    </>
  );
}

/** A run of bar glyphs, one cell each, 1 px apart. */
export function BarCells({ filled, empty }: { filled: number; empty: number }) {
  return (
    <span className="inline-flex items-center gap-px align-middle" data-bar="">
      {Array.from({ length: filled }, (_, i) => (
        <span key={`f${i}`} data-cell="filled" className="inline-block h-3 w-2 rounded-[1px] bg-accent" />
      ))}
      {Array.from({ length: empty }, (_, i) => (
        <span key={`e${i}`} data-cell="empty" className="inline-block h-3 w-2 rounded-[1px] bg-muted-foreground/25" />
      ))}
    </span>
  );
}

function LineView({ line }: { line: MrkdwnLine }) {
  if (line.kind === "text") return <InlineView nodes={line.inline} />;
  return (
    <span className="inline-flex flex-wrap items-center gap-1">
      <InlineView nodes={line.leading} />
      <BarCells filled={line.filled} empty={line.empty} />
      <InlineView nodes={line.trailing} />
    </span>
  );
}

function MrkdwnViewInner({ text, className }: { text: string; className?: string }) {
  const blocks = useMemo(() => parseMrkdwn(text), [text]);
  return (
    <div className={cn("space-y-1 text-[0.9375rem] leading-normal [overflow-wrap:anywhere]", className)} data-mrkdwn="">
      {blocks.map((block, index) => {
        if (block.kind === "list") {
          return (
            <ul key={index} className="list-disc pl-5">
              {block.items.map((item, i) => (
                <li key={i}>
                  <InlineView nodes={item} />
                </li>
              ))}
            </ul>
          );
        }
        if (block.kind === "quote") {
          return (
            <blockquote key={index} className="border-l-2 border-border pl-3 text-muted-foreground">
              {block.lines.map((line, i) => (
                <Fragment key={i}>
                  {i > 0 && <br />}
                  <InlineView nodes={line} />
                </Fragment>
              ))}
            </blockquote>
          );
        }
        return (
          <p key={index}>
            {block.lines.map((line, i) => (
              <Fragment key={i}>
                {i > 0 && <br />}
                <LineView line={line} />
              </Fragment>
            ))}
          </p>
        );
      })}
    </div>
  );
}

export const MrkdwnView = memo(MrkdwnViewInner);

/** Plain or mrkdwn text of a block. */
export function TextObjectView({ text, className }: { text: { type: "plain_text" | "mrkdwn"; text: string }; className?: string }) {
  if (text.type === "mrkdwn") return <MrkdwnView text={text.text} className={className} />;
  return <div className={cn("whitespace-pre-wrap text-[0.9375rem] [overflow-wrap:anywhere]", className)}>{text.text}</div>;
}

/** One line of inline mrkdwn (no block structure). */
export function InlineMrkdwn({ text }: { text: string }) {
  const nodes = useMemo(() => parseInline(text), [text]);
  return <InlineView nodes={nodes} />;
}
