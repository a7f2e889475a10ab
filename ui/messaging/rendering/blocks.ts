/**
 * Structured message content from apps and polls, read defensively: anything
 * malformed or unknown becomes nothing instead of breaking the row.
 */

export interface TextObject {
  type: "plain_text" | "mrkdwn";
  text: string;
}

export type BlockElement =
  | { type: "button"; text: string; actionId: string | null; value: string | null; url: string | null; primary: boolean }
  | { type: "image"; imageUrl: string; altText: string }
  | { type: "static_select" }
  | { type: "datepicker" };

export type Block =
  | { type: "header"; blockId: string | null; text: string }
  | { type: "section"; blockId: string | null; text: TextObject | null; fields: TextObject[]; accessory: BlockElement | null }
  | { type: "divider"; blockId: string | null }
  | { type: "image"; blockId: string | null; imageUrl: string; altText: string; title: string | null }
  | { type: "actions"; blockId: string | null; elements: BlockElement[] }
  | { type: "context"; blockId: string | null; elements: (BlockElement | TextObject)[] }
  | { type: "input"; blockId: string | null; label: string; optional: boolean; hint: string | null };

type Json = Record<string, unknown>;

function record(value: unknown): Json | null {
  return value !== null && typeof value === "object" && !Array.isArray(value) ? (value as Json) : null;
}

function str(value: unknown): string | null {
  return typeof value === "string" ? value : typeof value === "number" ? String(value) : null;
}

function nestedText(value: unknown): string | null {
  return str(record(value)?.text);
}

export function readTextObject(value: unknown): TextObject | null {
  const object = record(value);
  if (!object) return null;
  const text = str(object.text);
  if (text === null) return null;
  return { type: object.type === "mrkdwn" ? "mrkdwn" : "plain_text", text };
}

export function readElement(value: unknown): BlockElement | null {
  const object = record(value);
  if (!object) return null;
  switch (object.type) {
    case "button":
      return {
        type: "button",
        text: nestedText(object.text) ?? str(object.text) ?? "",
        actionId: str(object.action_id),
        value: str(object.value),
        url: str(object.url),
        primary: object.style === "primary",
      };
    case "image": {
      const imageUrl = str(object.image_url);
      return imageUrl ? { type: "image", imageUrl, altText: str(object.alt_text) ?? "" } : null;
    }
    case "static_select":
      return { type: "static_select" };
    case "datepicker":
      return { type: "datepicker" };
    default:
      return null;
  }
}

function list<T>(value: unknown, read: (item: unknown) => T | null): T[] {
  if (!Array.isArray(value)) return [];
  const out: T[] = [];
  for (const item of value) {
    const parsed = read(item);
    if (parsed !== null) out.push(parsed);
  }
  return out;
}

export function readBlock(value: unknown): Block | null {
  const object = record(value);
  if (!object) return null;
  const blockId = str(object.block_id);
  switch (object.type) {
    case "header": {
      const text = nestedText(object.text);
      return text === null ? null : { type: "header", blockId, text };
    }
    case "section":
      return {
        type: "section",
        blockId,
        text: readTextObject(object.text),
        fields: list(object.fields, readTextObject),
        accessory: readElement(object.accessory),
      };
    case "divider":
      return { type: "divider", blockId };
    case "image": {
      const imageUrl = str(object.image_url);
      return imageUrl
        ? { type: "image", blockId, imageUrl, altText: str(object.alt_text) ?? "", title: nestedText(object.title) }
        : null;
    }
    case "actions":
      return { type: "actions", blockId, elements: list(object.elements, readElement) };
    case "context":
      return {
        type: "context",
        blockId,
        elements: list(object.elements, (item) => {
          const element = readElement(item);
          if (element?.type === "image") return element;
          return readTextObject(item);
        }),
      };
    case "input":
      return {
        type: "input",
        blockId,
        label: nestedText(object.label) ?? "",
        optional: object.optional === true,
        hint: nestedText(object.hint),
      };
    default:
      return null;
  }
}

/** The drawable blocks of a message, in order; unknown and malformed ones are left out. */
export function readBlocks(blocks: unknown): Block[] {
  return list(blocks, readBlock);
}

/** A section field split into a term and its value when its text has a line break after the first character. */
export function splitField(field: TextObject): { term: string | null; value: TextObject } {
  const breakAt = field.text.indexOf("\n");
  if (breakAt < 1) return { term: null, value: field };
  const term = field.text
    .slice(0, breakAt)
    .replace(/^[*_]+|[*_]+$/g, "")
    .replace(/:$/, "")
    .replace(/[*_]+$/g, "");
  return { term, value: { type: field.type, text: field.text.slice(breakAt + 1) } };
}

/** Web links a button or image may follow; anything else is not followed. */
export function isWebUrl(url: string | null | undefined): url is string {
  return typeof url === "string" && /^https?:\/\//i.test(url.trim());
}

// ---- Poll data ----

export interface PollVoter {
  userId: string;
  firstName: string;
  lastName: string;
}

export interface PollOption {
  id: string;
  votes: string[];
  voters: PollVoter[];
}

export function readPollOptions(pollData: unknown): PollOption[] {
  const options = record(pollData)?.options;
  return list(options, (item) => {
    const option = record(item);
    const id = str(option?.id);
    if (!option || id === null) return null;
    return {
      id,
      votes: list(option.votes, str),
      voters: list(option.voters, (voter) => {
        const v = record(voter);
        const userId = str(v?.userId);
        return v && userId !== null ? { userId, firstName: str(v.firstName) ?? "", lastName: str(v.lastName) ?? "" } : null;
      }),
    };
  });
}

export const POLL_OPTION_PREFIX = "poll_option_";
export const POLL_VOTE_PREFIX = "poll_vote_";

/** The two lines of a poll option's text: its label, and its bar with the result. */
export interface PollOptionText {
  label: string;
  filled: number;
  empty: number;
  percent: string;
  count: number;
}

const RESULT_LINE = /^\s*(▓*)(░*)\s*(\d+(?:\.\d+)?)%\s*\((\d+)\s+votes?\)\s*$/;

export function readPollOptionText(text: string): PollOptionText | null {
  const [label, bar] = text.split(/\r?\n/);
  const match = RESULT_LINE.exec(bar ?? "");
  if (label === undefined || !match) return null;
  return { label, filled: (match[1] ?? "").length, empty: (match[2] ?? "").length, percent: match[3] ?? "0", count: Number(match[4] ?? 0) };
}

/** "60% (3 votes)", "0% (1 vote)". */
export function pollResultLabel(percent: string, count: number): string {
  return `${percent}% (${count} vote${count === 1 ? "" : "s"})`;
}

/** Voter chips: up to five people, then "+n" with its tooltip. */
export function voterChips(voters: PollVoter[]): {
  shown: { initials: string; name: string }[];
  more: { label: string; tooltip: string } | null;
} {
  const named = voters.map((voter) => ({
    initials: `${[...voter.firstName][0] ?? ""}${[...voter.lastName][0] ?? ""}`.toUpperCase(),
    name: `${voter.firstName} ${voter.lastName}`.trim(),
  }));
  const shown = named.slice(0, 5);
  const rest = named.slice(5);
  if (rest.length === 0) return { shown, more: null };
  const tooltip = voters.length > 10 ? `${rest.length} others` : rest.map((voter) => voter.name).join(", ");
  return { shown, more: { label: `+${rest.length}`, tooltip } };
}
