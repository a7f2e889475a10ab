/**
 * The chat pane's message flows: send (optimistic message, then the outbox
 * posts it), retry of a failed message, edit and delete of the user's own
 * messages. Edits and deletes wait for the service's event to change the
 * timeline; while the network is down they travel as socket mutations, which
 * the connection queues and sends in order once it is back.
 */
import type { ChatApiClient } from "../chat-api/client";
import type { WireMessage } from "../chat-api/wire";
import { normaliseMessage, type Attachment, type ChannelStore, type Message } from "../store";
import * as T from "../store/timeline";
import { TEMP_ID_PREFIX } from "../store/types";
import { CDN_BASE_URL } from "../../service/endpoints";
import { isBlankHtml } from "./blank";
import { Outbox, type OutgoingMessage } from "./outbox";
import { flagsFor } from "./outgoing";
import { errorMessage } from "../../shared/error-message";

export const NO_TOKEN = "No auth token found";
export const EMPTY_EDIT = "A message can't be empty. Delete it instead.";

export interface SendingDeps {
  api: Pick<ChatApiClient, "addMessage" | "editMessage" | "deleteMessage">;
  store: ChannelStore;
  mutations: { sendMutation(channelId: string, update: unknown): void };
  /** The session token at the moment of the call. */
  token(): string | null;
  /** The signed-in user at the moment of the call. */
  userId(): string | null;
  isOnline(): boolean;
  newId(): string;
  now(): number;
  /** A blocking message to the user (a failed send that had no optimistic row). */
  alert(text: string): void;
  cdnBaseUrl?: string;
}

export interface SendInput {
  channelId: string | null;
  userId: string | null;
  text: string;
  attachmentIds?: string[];
  /** The uploaded files behind `attachmentIds`, kept on the failed row when the message cannot be sent. */
  attachments?: Attachment[];
}

export type MutationResult = "sent" | "queued";

export interface SendingFlows {
  /** Sends a new message; answers whether anything was sent (the composer is then emptied). */
  send(input: SendInput): boolean;
  /** Sends a failed message of the open timeline again, in its place. */
  retry(messageId: string): boolean;
  edit(channelId: string, messageId: string, html: string): Promise<MutationResult>;
  remove(channelId: string, messageId: string): Promise<MutationResult>;
  /** Sends what waited for the network. */
  resume(): Promise<void>;
  /** Drops every message still waiting (the session ended). */
  discardPending(): void;
  readonly pendingCount: number;
}

export function createSendingFlows(deps: SendingDeps): SendingFlows {
  const cdn = deps.cdnBaseUrl ?? CDN_BASE_URL;
  const retried = new Set<string>();

  /** Applies a timeline change to the channel: the open one through the store, else its cache entry. */
  const changeChannel = (channelId: string, open: () => void, cached: (timeline: T.Timeline) => T.Timeline | null) => {
    const state = deps.store.getState();
    if (state.channelId === channelId) {
      open();
      return;
    }
    const entry = state.channelCache.get(channelId);
    if (!entry) return;
    const next = cached(entry);
    if (!next || next.messages === entry.messages) return;
    const channelCache = new Map(state.channelCache);
    channelCache.set(channelId, { ...entry, messages: next.messages, messageOrder: next.messageOrder });
    deps.store.setState({ channelCache });
  };

  const setFlags = (item: OutgoingMessage, flags: Partial<Message>) =>
    changeChannel(
      item.channelId,
      () => {
        if (deps.store.getState().messages.has(item.tempId)) deps.store.getState().updateMessage(item.tempId, flags);
      },
      (timeline) => T.updateMessage(timeline, item.tempId, flags, null),
    );

  const isOptimistic = (item: OutgoingMessage) => item.tempId.startsWith(TEMP_ID_PREFIX);

  const newMessage = (id: string, userId: string, text: string, attachments: Attachment[]): Message => ({
    id,
    text,
    userId,
    timestamp: deps.now(),
    edited: false,
    deleted: false,
    attachments,
    isBot: false,
    botName: null,
    botAvatarUrl: null,
    reactions: [],
    threadCount: 0,
    threadParticipantIds: [],
  });

  const outbox = new Outbox<Message>({
    isOnline: deps.isOnline,
    currentUserId: deps.userId,
    async post(item) {
      const token = deps.token();
      if (!token) throw new Error(NO_TOKEN);
      const body: { text: string; attachmentIds?: string[] } = { text: item.text };
      if (item.attachmentIds) body.attachmentIds = item.attachmentIds;
      const answer = await deps.api.addMessage(token, item.channelId, body, item.clientMessageId ?? item.tempId);
      const wire: WireMessage | undefined = answer?.message;
      const message = wire ? normaliseMessage(wire, deps.store.getState().currentUserId, cdn) : null;
      if (!message) throw new Error("Failed to send message");
      return message;
    },
    onSending(item) {
      if (isOptimistic(item)) setFlags(item, flagsFor("sending"));
    },
    onHeld(item) {
      if (isOptimistic(item)) setFlags(item, flagsFor("queued"));
    },
    onConfirmed(item, message) {
      retried.delete(item.tempId);
      if (isOptimistic(item)) {
        changeChannel(
          item.channelId,
          () => deps.store.getState().confirmOptimisticMessage(item.tempId, message),
          (timeline) => T.confirmOptimisticMessage(timeline, item.tempId, message),
        );
        return;
      }
      // Sent with attachments: no optimistic row; show the answer only while its channel is open.
      const state = deps.store.getState();
      if (state.channelId === item.channelId && !state.messages.has(message.id)) state.addMessage(message);
    },
    onFailed(item, error) {
      const wasRetry = retried.delete(item.tempId);
      if (wasRetry) console.error("[handleRetryMessage] Retry failed:", error);
      else console.error("[handleSendMessage] Failed to send message:", error);
      const text = errorMessage(error, wasRetry ? "Failed to send message" : "Unknown error");
      if (isOptimistic(item)) {
        changeChannel(
          item.channelId,
          () => deps.store.getState().markMessageAsFailed(item.tempId, text),
          (timeline) => T.markMessageAsFailed(timeline, item.tempId, text),
        );
      } else {
        // No row yet: the files are already uploaded, so a failed row keeps them with a Retry.
        const row: Message = {
          ...newMessage(`${TEMP_ID_PREFIX}${deps.newId()}`, item.userId, item.text, item.attachments ?? []),
          _failed: true,
          _error: text,
          _attachmentIds: item.attachmentIds,
          _clientMessageId: item.clientMessageId ?? item.tempId,
        };
        changeChannel(
          item.channelId,
          () => deps.store.getState().addMessage(row),
          (timeline) => T.addMessage(timeline, row),
        );
        deps.alert(`Failed to send message: ${text}`);
      }
    },
  });

  const requireToken = () => {
    const token = deps.token();
    if (!token) throw new Error(NO_TOKEN);
    return token;
  };

  return {
    send({ channelId, userId, text, attachmentIds, attachments }) {
      const withFiles = attachmentIds !== undefined && attachmentIds.length > 0;
      if (!channelId || !userId || (isBlankHtml(text) && !withFiles)) return false;
      const trimmed = text.trim();
      if (withFiles) {
        outbox.enqueue({ tempId: `files-${deps.newId()}`, channelId, userId, text: trimmed, attachmentIds, attachments });
        return true;
      }
      const message: Message = { ...newMessage(`${TEMP_ID_PREFIX}${deps.newId()}`, userId, trimmed, []), _optimistic: true };
      if (deps.store.getState().channelId === channelId) deps.store.getState().addMessage(message);
      outbox.enqueue({ tempId: message.id, channelId, userId, text: trimmed });
      return true;
    },

    retry(messageId) {
      const state = deps.store.getState();
      const message = state.messages.get(messageId);
      if (!state.channelId || !message?._failed) return false;
      state.updateMessage(messageId, flagsFor("queued"));
      retried.add(messageId);
      outbox.enqueue({
        tempId: messageId,
        channelId: state.channelId,
        userId: message.userId,
        text: message.text,
        attachmentIds: message._attachmentIds,
        clientMessageId: message._clientMessageId ?? messageId,
      });
      return true;
    },

    async edit(channelId, messageId, html) {
      console.info("[editMessage] Editing message:", messageId, html);
      try {
        const token = requireToken();
        if (isBlankHtml(html)) throw new Error(EMPTY_EDIT);
        if (!deps.isOnline()) {
          deps.mutations.sendMutation(channelId, { op: "edit", messageId, text: html });
          return "queued";
        }
        await deps.api.editMessage(token, channelId, messageId, html);
        console.info("[editMessage] Message edited successfully");
        return "sent";
      } catch (error) {
        console.error("Failed to edit message:", error);
        throw error;
      }
    },

    async remove(channelId, messageId) {
      console.info("[deleteMessage] Deleting message:", messageId);
      try {
        const token = requireToken();
        if (!deps.isOnline()) {
          deps.mutations.sendMutation(channelId, { op: "delete", messageId });
          return "queued";
        }
        await deps.api.deleteMessage(token, channelId, messageId);
        console.info("[deleteMessage] Message deleted successfully");
        return "sent";
      } catch (error) {
        console.error("Failed to delete message:", error);
        throw error;
      }
    },

    resume: () => outbox.resume(),
    discardPending: () => outbox.clear(),
    get pendingCount() {
      return outbox.size;
    },
  };
}
