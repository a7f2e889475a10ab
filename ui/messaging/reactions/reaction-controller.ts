/**
 * What the message rows call to react: a chip or quick toggle flips the
 * user's reaction, the picker always adds. A changed chip is marked for a
 * short animation while its request travels.
 */
import { useSyncExternalStore } from "react";
import { chatApiClient, type Token } from "../chat-api/client";
import { channelStore, reactionLedger, reactionOpFor } from "../store";
import { sendReaction, type ReactionDeps } from "./toggle-reaction";

const TOGGLE_MARK_MS = 400;
const PICKER_MARK_MS = 300;

type Listener = () => void;

/** Chips being animated, as "messageId emoji" keys. */
class ChipMarks {
  private marks = new Set<string>();
  private readonly listeners = new Set<Listener>();
  subscribe = (listener: Listener) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };
  has(messageId: string, emoji: string): boolean {
    return this.marks.has(`${messageId} ${emoji}`);
  }
  set(messageId: string, emoji: string, on: boolean): void {
    const key = `${messageId} ${emoji}`;
    if (this.marks.has(key) === on) return;
    const next = new Set(this.marks);
    if (on) next.add(key);
    else next.delete(key);
    this.marks = next;
    for (const listener of this.listeners) listener();
  }
}

export class ReactionController {
  readonly marks = new ChipMarks();
  constructor(private readonly deps: ReactionDeps) {}

  /** A chip click or a quick toggle: remove when the user has this emoji, else add. */
  toggle(channelId: string, messageId: string, emoji: string, token: Token): Promise<boolean> {
    const message = this.deps.store.getState().messages.get(messageId);
    if (!message) return Promise.resolve(false);
    return this.run(channelId, messageId, emoji, token, "toggle");
  }

  /** A pick from the emoji picker always adds. */
  add(channelId: string, messageId: string, emoji: string, token: Token): Promise<boolean> {
    return this.run(channelId, messageId, emoji, token, "picker");
  }

  private async run(channelId: string, messageId: string, emoji: string, token: Token, source: "toggle" | "picker"): Promise<boolean> {
    const message = this.deps.store.getState().messages.get(messageId);
    if (!message) return false;
    const op = source === "picker" ? "add" : reactionOpFor(message.reactions, emoji);
    this.marks.set(messageId, emoji, true);
    const ok = await sendReaction(this.deps, token, { channelId, messageId, emoji, op, source });
    if (ok) setTimeout(() => this.marks.set(messageId, emoji, false), source === "picker" ? PICKER_MARK_MS : TOGGLE_MARK_MS);
    else this.marks.set(messageId, emoji, false);
    return ok;
  }
}

/** The process's controller on the process-wide store. */
export const reactionController = new ReactionController({ store: channelStore, ledger: reactionLedger, api: chatApiClient });

/** Whether this chip is being animated. */
export function useChipMark(messageId: string, emoji: string, controller: ReactionController = reactionController): boolean {
  return useSyncExternalStore(controller.marks.subscribe, () => controller.marks.has(messageId, emoji));
}
