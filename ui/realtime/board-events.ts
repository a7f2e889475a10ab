/**
 * The entry point for task-board frames ("task-…"). The board store registers
 * its server-event handler here; frames that arrive while nothing is
 * registered are dropped, as there is no board state to change yet.
 */
import type { JsonRecord } from "../shared/values";

export type BoardEventHandler = (frame: JsonRecord & { type: string }) => void;

let handler: BoardEventHandler | null = null;

/** Registers the board store's handler; answers the action that removes it again. */
export function registerBoardEventHandler(next: BoardEventHandler): () => void {
  handler = next;
  return () => {
    if (handler === next) handler = null;
  };
}

export function deliverBoardEvent(frame: JsonRecord & { type: string }): void {
  handler?.(frame);
}
