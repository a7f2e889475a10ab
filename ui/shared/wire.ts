/**
 * Records as the chat service sends them, shared by the chat API client, the
 * real-time connection and the stores (none of which import each other for them). The service's field names are kept;
 * every field is read defensively by the normalisers, so the wire types only
 * name what we read.
 */

/** A message as every message endpoint and the "message" socket event carry it. */
export type WireMessage = Readonly<Record<string, unknown>>;

/** The chat service's channel record, kept in snake_case as received. */
export interface Channel {
  id: string;
  name: string;
  description?: string | null;
  is_dm: boolean;
  is_public: boolean;
  org_id: string;
  created_at: string;
  unread_count?: number;
  last_read_at?: string | null;
  last_read_seq?: number | string | null;
  last_message_id?: string | number | null;
  last_message_text?: string | null;
  last_message_user_id?: string | null;
  last_message_timestamp?: number | null;
  last_message_seq?: number | string | null;
  dm_other_user_name?: string | null;
  dm_other_user_email?: string | null;
  [field: string]: unknown;
}

/** A reaction as the "reaction-toggled" event carries it. */
export interface WireReactionUpdate {
  emoji: string;
  count: number;
  userIds: string[];
}

export interface TranscodeFields {
  transcodedUrl?: string | null;
  transcodedContentType?: string | null;
  transcodeStatus?: string | null;
  transcodeError?: string | null;
}

/** A socket event that changes the open timeline, checked and reduced to what the channel store uses. */
export type TimelineEvent =
  | { type: "message"; channelId: string; message: WireMessage }
  | { type: "message-edited"; channelId: string; messageId: string; text: string }
  | { type: "message_updated"; messageId: string; blocks: unknown; pollData?: unknown }
  | { type: "message-deleted"; channelId: string; messageId: string }
  | { type: "thread-added"; channelId: string; parentMessageId: string; userId: string }
  | { type: "reaction-toggled"; channelId: string; messageId: string; reactions: WireReactionUpdate[] }
  | {
      type: "attachment-transcode-updated";
      channelId: string;
      attachmentId: string;
      fields: TranscodeFields;
      messageIds: string[];
    };

/** The one place that applies timeline events: the channel store registers itself here. */
export interface TimelineEventSink {
  apply(event: TimelineEvent): void;
}
