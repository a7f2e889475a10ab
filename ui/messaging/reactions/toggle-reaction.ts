/**
 * Reacting on a channel message: the change shows at once in the
 * `ChannelStore`, the service is told, and its answer settles the change
 * (a failure undoes only this change; see the reaction ledger).
 */
import type { ChatApiClient, Token } from "../chat-api/client";
import type { ChannelStore, Reaction, ReactionLedger, ReactionOp } from "../store";

export interface ReactionDeps {
  store: ChannelStore;
  ledger: ReactionLedger;
  api: Pick<ChatApiClient, "toggleReaction">;
}

export interface ReactionRequest {
  channelId: string;
  messageId: string;
  emoji: string;
  op: ReactionOp;
  /** "picker" logs its failure as an added reaction. */
  source: "toggle" | "picker";
}

/**
 * Applies and sends one change; answers whether the service took it. Without
 * a signed-in user, a token or the message in the open timeline nothing happens.
 */
export async function sendReaction(deps: ReactionDeps, token: Token, request: ReactionRequest): Promise<boolean> {
  const { store, ledger, api } = deps;
  const { channelId, messageId, emoji, op } = request;
  const state = store.getState();
  const userId = state.currentUserId;
  const message = state.messages.get(messageId);
  if (!userId || !message || state.channelId !== channelId) return false;
  if (!token) {
    console.error(request.source === "picker" ? "Failed to add reaction:" : "Failed to toggle reaction:", new Error("No auth token found"));
    return false;
  }
  const begun = ledger.begin(messageId, message.reactions, emoji, op, userId);
  if (begun.shown !== message.reactions) state.updateMessage(messageId, { reactions: [...begun.shown] });
  console.log("[toggleReaction] Toggling reaction:", emoji, op);
  let ok = false;
  try {
    await api.toggleReaction(token, channelId, { messageId, emoji, op });
    console.log("[toggleReaction] Reaction toggled successfully");
    ok = true;
  } catch (error) {
    console.error(request.source === "picker" ? "Failed to add reaction:" : "Failed to toggle reaction:", error);
  }
  const shown = ledger.settle(messageId, begun.id, ok, userId);
  const now = store.getState();
  // The timeline may have moved on (another channel opened) while the request travelled.
  const held = now.messages.get(messageId);
  if (shown && held && now.channelId === channelId && !sameReactions(held.reactions, shown)) {
    now.updateMessage(messageId, { reactions: [...shown] });
  }
  return ok;
}

function sameReactions(a: readonly Reaction[], b: readonly Reaction[]): boolean {
  return (
    a.length === b.length &&
    a.every((x, i) => {
      const y = b[i] as Reaction;
      return x.emoji === y.emoji && x.count === y.count && x.userIds.length === y.userIds.length && x.userIds.every((id, k) => id === y.userIds[k]);
    })
  );
}
