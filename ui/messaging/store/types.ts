/** The client's message records, built from the wire by `normaliseMessage`. */

export interface Reaction {
  emoji: string;
  count: number;
  userIds: string[];
  /** Whether the signed-in user is among `userIds`; recomputed whenever reactions enter the store. */
  hasCurrentUser: boolean;
}

export interface Attachment {
  id: string;
  key: string;
  url: string;
  name: string;
  size: number;
  contentType: string;
  bucket: string;
  uploadedBy: string;
  uploadedAt: string | number | null;
  transcodedUrl: string | null;
  transcodedContentType: string | null;
  transcodeStatus: string | null;
  transcodeError: string | null;
}

export interface Message {
  id: string;
  text: string;
  userId: string;
  timestamp: number;
  messageSeq?: number;
  edited: boolean;
  deleted: boolean;
  attachments: Attachment[];
  blocks?: unknown[];
  isBot: boolean;
  botName: string | null;
  botAvatarUrl: string | null;
  pollData?: unknown;
  reactions: Reaction[];
  threadCount: number;
  threadParticipantIds: string[];
  /** When the newest reply was posted (ms), absent without replies. */
  threadLastReplyAt?: number;
  _optimistic?: boolean;
  _failed?: boolean;
  _error?: string;
  _attachmentIds?: string[];
  /** The id its sends carry, so a retry of a send whose answer was lost is not stored twice. */
  _clientMessageId?: string;
}

export const TEMP_ID_PREFIX = "temp-";
