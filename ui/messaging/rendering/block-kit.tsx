/** Structured message content: app cards, sections, buttons, images and poll options. */
import { memo, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { ArrowUpRight, Check, Loader2 } from "lucide-react";
import { cn } from "../../components/cn";
import { appMark } from "./app-logos";
import {
  POLL_OPTION_PREFIX,
  POLL_VOTE_PREFIX,
  isWebUrl,
  pollResultLabel,
  readBlocks,
  readPollOptionText,
  readPollOptions,
  splitField,
  voterChips,
  type Block,
  type BlockElement,
  type PollOption,
  type TextObject,
} from "./blocks";
import { ExternalLink } from "./external-link";
import { BarCells, InlineMrkdwn, TextObjectView } from "./mrkdwn-view";

/** Runs a button's action; raising puts the button back to idle. */
export type BlockActionHandler = (actionId: string, value: string) => Promise<void>;

export interface BlockKitProps {
  blocks: unknown;
  pollData?: unknown;
  currentUserId: string | null;
  onAction?: BlockActionHandler;
}

const SUCCESS_MS = 1500;

interface Context {
  pollOptions: PollOption[] | null;
  currentUserId: string | null;
  onAction?: BlockActionHandler;
}

function ButtonElement({ element, context }: { element: Extract<BlockElement, { type: "button" }>; context: Context }) {
  const [state, setState] = useState<"idle" | "loading" | "success">("idle");
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => {
    if (timer.current) clearTimeout(timer.current);
  }, []);

  if (element.url !== null) {
    if (isWebUrl(element.url)) {
      return (
        <ExternalLink
          href={element.url}
          className={cn(
            "inline-flex h-8 items-center gap-1.5 rounded-control px-3 text-[13px] font-medium",
            element.primary ? "bg-ink text-ink-foreground hover:bg-ink/88" : "border border-input bg-surface-raised hover:bg-muted",
          )}
        >
          {element.text}
          <ArrowUpRight className="size-3.5" aria-hidden />
        </ExternalLink>
      );
    }
    return <span className="inline-flex h-8 items-center px-3 text-[13px] font-medium text-muted-foreground">{element.text}</span>;
  }

  const optionId =
    context.pollOptions && context.currentUserId && element.actionId?.startsWith(POLL_VOTE_PREFIX)
      ? element.actionId.slice(POLL_VOTE_PREFIX.length)
      : null;
  const voted =
    optionId !== null &&
    context.pollOptions?.some((option) => option.id === optionId && option.votes.includes(context.currentUserId ?? "")) === true;
  const handler = context.onAction;

  const run = async () => {
    if (!handler || state !== "idle") return;
    setState("loading");
    try {
      await handler(element.actionId ?? "", element.value ?? "");
      setState("success");
      timer.current = setTimeout(() => setState("idle"), SUCCESS_MS);
    } catch (error) {
      console.error("Action failed:", error);
      setState("idle");
    }
  };

  return (
    <button
      type="button"
      disabled={state !== "idle" || !handler}
      onClick={() => void run()}
      data-state={state}
      className={cn(
        "inline-flex h-8 items-center gap-1.5 rounded-control px-3 text-[13px] font-medium transition-colors disabled:opacity-60",
        element.primary ? "bg-ink text-ink-foreground hover:bg-ink/88" : "border border-input bg-surface-raised hover:bg-muted",
        voted && "border-success text-success",
      )}
    >
      {state === "loading" && <Loader2 className="size-3.5 animate-spin" aria-hidden />}
      {(state === "success" || (state === "idle" && voted)) && <Check className="size-3.5" aria-hidden />}
      {state === "idle" && voted ? "Voted" : element.text}
    </button>
  );
}

function Element({ element, context }: { element: BlockElement; context: Context }) {
  switch (element.type) {
    case "button":
      return <ButtonElement element={element} context={context} />;
    case "image":
      return <img src={element.imageUrl} alt={element.altText} loading="lazy" className="size-14 rounded-md object-cover" />;
    case "static_select":
      return <span className="text-xs text-muted-foreground">[Select menu - not yet implemented]</span>;
    case "datepicker":
      return <span className="text-xs text-muted-foreground">[Date picker - not yet implemented]</span>;
  }
}

function Fields({ fields }: { fields: TextObject[] }) {
  if (fields.length === 0) return null;
  return (
    <dl className="mt-1.5 grid grid-cols-2 gap-x-4 gap-y-1.5">
      {fields.map((field, index) => {
        const { term, value } = splitField(field);
        return (
          <div key={index} className="min-w-0">
            {term !== null && <dt className="text-xs font-semibold text-muted-foreground">{term}</dt>}
            <dd>
              <TextObjectView text={value} />
            </dd>
          </div>
        );
      })}
    </dl>
  );
}

function PollOptionSection({ block, option, context }: { block: Extract<Block, { type: "section" }>; option: PollOption | null; context: Context }) {
  const parsed = block.text ? readPollOptionText(block.text.text) : null;
  const chips = voterChips(option?.voters ?? []);
  return (
    <div className="flex items-start gap-3 rounded-lg border border-border bg-surface px-3 py-2">
      <div className="min-w-0 flex-1 space-y-1">
        {parsed ? (
          <>
            <div className="text-[0.9375rem] font-medium">
              <InlineMrkdwn text={parsed.label} />
            </div>
            <div className="flex flex-wrap items-center gap-2 text-xs text-muted-foreground">
              <BarCells filled={parsed.filled} empty={parsed.empty} />
              <span data-poll-result="">{pollResultLabel(parsed.percent, parsed.count)}</span>
            </div>
          </>
        ) : (
          block.text && <TextObjectView text={block.text} />
        )}
        {chips.shown.length > 0 && (
          <div className="flex items-center gap-1 pt-0.5" data-voters="">
            {chips.shown.map((chip, index) => (
              <span key={index} className="inline-flex size-5 items-center justify-center rounded-full bg-muted text-[9px] font-semibold" title={chip.name}>
                {chip.initials}
              </span>
            ))}
            {chips.more && (
              <span className="inline-flex h-5 items-center rounded-full bg-muted px-1.5 text-[10px] font-semibold" title={chips.more.tooltip}>
                {chips.more.label}
              </span>
            )}
          </div>
        )}
        <Fields fields={block.fields} />
      </div>
      {block.accessory && <Element element={block.accessory} context={context} />}
    </div>
  );
}

function BlockView({ block, context, titleStyle, ruleAbove }: { block: Block; context: Context; titleStyle: boolean; ruleAbove: boolean }) {
  let body: ReactNode = null;
  switch (block.type) {
    case "header":
      body = <div className="text-base font-semibold">{block.text}</div>;
      break;
    case "section": {
      if (context.pollOptions && block.blockId?.startsWith(POLL_OPTION_PREFIX)) {
        const id = block.blockId.slice(POLL_OPTION_PREFIX.length);
        body = <PollOptionSection block={block} option={context.pollOptions.find((option) => option.id === id) ?? null} context={context} />;
        break;
      }
      body = (
        <div className="flex items-start gap-3">
          <div className="min-w-0 flex-1">
            {block.text && <TextObjectView text={block.text} className={titleStyle ? "text-base font-semibold" : undefined} />}
            <Fields fields={block.fields} />
          </div>
          {block.accessory && <Element element={block.accessory} context={context} />}
        </div>
      );
      break;
    }
    case "divider":
      body = <hr className="border-border" />;
      break;
    case "image":
      body = (
        <figure className="space-y-1">
          <img src={block.imageUrl} alt={block.altText} loading="lazy" className="max-h-80 max-w-full rounded-lg border border-border object-contain" />
          {block.title && <figcaption className="text-xs text-muted-foreground">{block.title}</figcaption>}
        </figure>
      );
      break;
    case "actions":
      body = (
        <div className="flex flex-wrap items-center gap-2">
          {block.elements.map((element, index) => (
            <Element key={index} element={element} context={context} />
          ))}
        </div>
      );
      break;
    case "context":
      body = (
        <div className="flex flex-wrap items-center gap-1.5 text-xs text-muted-foreground">
          {block.elements.map((element, index) =>
            "text" in element && (element.type === "plain_text" || element.type === "mrkdwn") ? (
              <span key={index}>{element.type === "mrkdwn" ? <InlineMrkdwn text={element.text} /> : element.text}</span>
            ) : element.type === "image" ? (
              <img key={index} src={element.imageUrl} alt={element.altText} loading="lazy" className="size-4 rounded-sm object-cover" />
            ) : null,
          )}
        </div>
      );
      break;
    case "input":
      body = (
        <div className="space-y-0.5 text-sm">
          <div className="font-medium">
            {block.label}
            {!block.optional && <span className="text-destructive">*</span>}
          </div>
          {block.hint && <div className="text-xs text-muted-foreground">{block.hint}</div>}
          <div className="text-xs text-muted-foreground">[Input field - not yet implemented]</div>
        </div>
      );
      break;
  }
  return (
    <div data-block={block.type} className={cn(ruleAbove && "border-t border-border pt-2")}>
      {body}
    </div>
  );
}

function CardTitle({ text }: { text: string }) {
  const mark = appMark(text);
  return (
    <div className="flex items-center gap-2 border-b border-border bg-surface px-3 py-2" data-card-title="">
      <span
        className="inline-flex size-5 shrink-0 items-center justify-center rounded text-[10px] font-bold"
        style={{ background: mark?.background ?? "#1f2328", color: mark?.foreground ?? "#fff" }}
        aria-hidden
      >
        {mark?.letter ?? ([...text.trim()][0] ?? "").toUpperCase()}
      </span>
      <span className="min-w-0 flex-1 truncate text-sm font-semibold">{text}</span>
      <ArrowUpRight className="size-3.5 text-muted-foreground" aria-hidden />
    </div>
  );
}

function BlockKitView({ blocks, pollData, currentUserId, onAction }: BlockKitProps) {
  const parsed = useMemo(() => readBlocks(blocks), [blocks]);
  const pollOptions = useMemo(() => (pollData ? readPollOptions(pollData) : null), [pollData]);
  const context: Context = { pollOptions, currentUserId, onAction };
  const card = !pollData && parsed.length > 1 && parsed[0]?.type === "header";
  const body = card ? parsed.slice(1) : parsed;
  const titleIndex = card ? body.findIndex((block) => block.type === "section" && block.text && block.fields.length === 0 && !block.accessory) : -1;
  const content = (
    <div className={cn("space-y-2", card && "p-3")}>
      {body.map((block, index) => (
        <BlockView key={index} block={block} context={context} titleStyle={index === titleIndex} ruleAbove={block.type === "actions" && index > 0} />
      ))}
    </div>
  );
  if (!card) return <div data-blocks="">{content}</div>;
  const header = parsed[0] as Extract<Block, { type: "header" }>;
  return (
    <div data-blocks="" className="max-w-xl overflow-hidden rounded-lg border border-border bg-surface-raised">
      <CardTitle text={header.text} />
      {content}
    </div>
  );
}

export const BlockKit = memo(BlockKitView);
