/** The default action of block buttons: a poll vote, whose answer replaces the message's blocks and poll data. */
import { chatApiClient } from "../chat-api/client";
import { channelStore } from "../store";
import type { Message } from "../store/types";

interface VoteAnswer {
  blocks?: unknown;
  pollData?: unknown;
}

export interface BlockActionDeps {
  vote(token: string, body: { messageId: string; actionId: string; value: string }): Promise<VoteAnswer | undefined>;
  updateMessage(id: string, patch: Partial<Message>): void;
}

const defaultDeps: BlockActionDeps = {
  vote: (token, body) => chatApiClient.votePoll<VoteAnswer>(token, body),
  updateMessage: (id, patch) => channelStore.getState().updateMessage(id, patch),
};

function copy<T>(value: T): T {
  return structuredClone(value);
}

/**
 * Sends one block button's action for a message. A failure is logged and then
 * raised, so the button goes back to idle instead of showing success.
 */
export async function runBlockAction(
  messageId: string,
  token: string | null | undefined,
  actionId: string,
  value: string,
  deps: BlockActionDeps = defaultDeps,
): Promise<void> {
  try {
    if (!token) throw new Error("Your session expired. Please sign in again.");
    const answer = await deps.vote(token, { messageId, actionId, value });
    const patch: Partial<Message> = {};
    if (answer?.blocks !== undefined) {
      const blocks = typeof answer.blocks === "string" ? (JSON.parse(answer.blocks) as unknown) : answer.blocks;
      if (Array.isArray(blocks)) patch.blocks = copy(blocks);
    }
    if (answer?.pollData !== undefined && answer.pollData !== null) patch.pollData = copy(answer.pollData);
    if (Object.keys(patch).length > 0) deps.updateMessage(messageId, patch);
  } catch (error) {
    console.error("Failed to handle block action:", error);
    throw error;
  }
}
