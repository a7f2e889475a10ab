/** The activity feed's own requests to the chat API: a page of items and the read marks. */
import { chatApiClient } from "../messaging/chat-api/client";
import { requestEmpty, requestJson } from "../service/request";
import { readActivityPage, type ActivityPage } from "./activity-items";

export const PAGE_SIZE = 30;

/** The newest page, or the page older than `before`. Failures carry the service's text, else the load's own. */
export async function fetchActivityPage(token: string, before?: string | null): Promise<ActivityPage> {
  const url = chatApiClient.buildChatUrl(["activity"], { limit: PAGE_SIZE, before: before ?? undefined });
  const body = await requestJson<unknown>(url, { token, fallbackError: before ? "Failed to load more activity" : "Failed to load activity" });
  return readActivityPage(body);
}

/** Marks the items read; sends nothing when no id remains after trimming. */
export async function markActivityRead(token: string, ids: readonly string[]): Promise<void> {
  const cleaned = ids.map((id) => id.trim()).filter((id) => id.length > 0);
  if (cleaned.length === 0) return;
  await requestEmpty(chatApiClient.buildChatUrl(["activity", "read"]), {
    method: "POST",
    token,
    body: { ids: cleaned },
    fallbackError: "Failed to mark activity read",
  });
}
