/**
 * Records as the chat service sends them. The service's field names are kept;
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
