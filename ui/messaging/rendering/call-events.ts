/**
 * Call-event messages: the fixed sentences the service posts about calls, and
 * the folding that turns a start and its end into one call row.
 */
import type { Message } from "../store/types";

export type CallEvent =
  | { type: "started"; kind: "audio" | "video" }
  | { type: "ended"; durationLabel: string | null }
  | { type: "declined" | "missed" | "joined" | "left" | "cancelled" };

const ENTITIES: Record<string, string> = { "&nbsp;": " ", "&amp;": "&", "&lt;": "<", "&gt;": ">" };

/** The text of a message as plain words: tags become spaces, a few entities decoded, spaces collapsed. */
export function callEventText(text: string): string {
  return text
    .replace(/<[^>]*>/g, " ")
    .replace(/&(?:nbsp|amp|lt|gt);/gi, (entity) => ENTITIES[entity.toLowerCase()] ?? entity)
    .replace(/\s+/g, " ")
    .trim();
}

const STARTED = /^started an? (audio|video) call\.?$/i;
const ENDED = /^call ended(?:[.\s]*(?:·|-|after)\s*((?:\d+\s*h\s*)?(?:\d+\s*m\s*)?\d+\s*s))?\s*\.?$/i;
const FIXED: [RegExp, "declined" | "missed" | "joined" | "left" | "cancelled"][] = [
  [/^(?:declined the call|call declined)\.?$/i, "declined"],
  [/^(?:call missed|missed the call)\.?$/i, "missed"],
  [/^(?:joined the call|call joined)\.?$/i, "joined"],
  [/^(?:left the call|call left)\.?$/i, "left"],
  [/^(?:cancell?ed the call|call cancell?ed)\.?$/i, "cancelled"],
];

/** The call event a message text announces, or null for an ordinary message. */
export function classifyCallEvent(text: string): CallEvent | null {
  const plain = callEventText(text);
  if (plain.length === 0 || plain.length > 80) return null;
  const started = STARTED.exec(plain);
  if (started) return { type: "started", kind: (started[1] ?? "").toLowerCase() === "video" ? "video" : "audio" };
  const ended = ENDED.exec(plain);
  if (ended) return { type: "ended", durationLabel: ended[1] ? ended[1].replace(/\s+/g, " ").trim() : null };
  for (const [pattern, type] of FIXED) if (pattern.test(plain)) return { type };
  return null;
}

/** Whole seconds as "1h 2m 3s", "2m 3s" or "3s"; null when zero or negative. */
export function formatCallDuration(milliseconds: number): string | null {
  const total = Math.floor(milliseconds / 1000);
  if (!(total > 0)) return null;
  const hours = Math.floor(total / 3600);
  const minutes = Math.floor((total % 3600) / 60);
  const seconds = total % 60;
  if (hours > 0) return `${hours}h ${minutes}m ${seconds}s`;
  if (minutes > 0) return `${minutes}m ${seconds}s`;
  return `${seconds}s`;
}

/** One message of the timeline after call folding. */
export interface FoldedMessage {
  message: Message;
  callEvent: CallEvent | null;
  callEnded: boolean;
  callDurationLabel: string | null;
}

/** Classification is pure and texts repeat: keep the last answers by text. */
const classified = new Map<string, CallEvent | null>();
function classifyCached(text: string): CallEvent | null {
  if (classified.has(text)) return classified.get(text) ?? null;
  const event = classifyCallEvent(text);
  if (classified.size > 2000) classified.clear();
  classified.set(text, event);
  return event;
}

/**
 * Folds call events over messages in timeline order: a start absorbs its end
 * (or a cancel or miss), and joins, leaves and declines drop out.
 */
export function foldCallEvents(messages: readonly Message[]): FoldedMessage[] {
  const out: FoldedMessage[] = [];
  let open: FoldedMessage | null = null;
  for (const message of messages) {
    const event = message.deleted ? null : classifyCached(message.text);
    if (!event) {
      out.push({ message, callEvent: null, callEnded: false, callDurationLabel: null });
      continue;
    }
    switch (event.type) {
      case "started": {
        const entry: FoldedMessage = { message, callEvent: event, callEnded: false, callDurationLabel: null };
        out.push(entry);
        open = entry;
        break;
      }
      case "ended":
        if (open) {
          open.callEnded = true;
          open.callDurationLabel = event.durationLabel ?? formatCallDuration(message.timestamp - open.message.timestamp);
        } else {
          out.push({ message, callEvent: event, callEnded: true, callDurationLabel: event.durationLabel });
        }
        open = null;
        break;
      case "cancelled":
      case "missed":
        if (open) open.callEnded = true;
        open = null;
        break;
      default:
        break;
    }
  }
  return out;
}
