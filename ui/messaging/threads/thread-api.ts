/**
 * The chat API's thread operations as the thread controller uses them: the
 * reply page (newest first, `before` a reply id) and posting, editing and
 * deleting through the `ChatApiClient`.
 */
import { requestJson } from "../../service/request";
import { chatApiClient, type ChatApiClient } from "../chat-api/client";
import type { ThreadApi, ThreadPage } from "./thread-controller";

export function threadApiOf(client: ChatApiClient): ThreadApi {
  const requireToken = (token: string | null): string => {
    if (!token) throw new Error("No auth token found");
    return token;
  };
  return {
    fetchThreadPage(token, channelId, parentMessageId, query) {
      return Promise.resolve().then(() =>
        requestJson<ThreadPage>(client.buildChatUrl(["channels", channelId, "messages", parentMessageId, "threads"], query), {
          token: requireToken(token),
          fallbackError: "Failed to fetch threads",
        }),
      );
    },
    addThreadReply: (token, channelId, body) => Promise.resolve().then(() => client.addThreadReply(requireToken(token), channelId, body)),
    editThreadReply: (token, channelId, threadId, text) =>
      Promise.resolve().then(() => client.editThreadReply(requireToken(token), channelId, threadId, text)),
    deleteThreadReply: (token, channelId, threadId) =>
      Promise.resolve().then(() => client.deleteThreadReply(requireToken(token), channelId, threadId)),
  };
}

export const threadApi: ThreadApi = threadApiOf(chatApiClient);
