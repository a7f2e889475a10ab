/**
 * Message rendering's public pieces: the timeline layout (call folding, day
 * groups, headers) as pure functions, the list and row views, the text body
 * pipeline and sanitiser, block kit, authors and the user lookup cache.
 */
export { buildTimeline, dayLabel, needsHeader, utcDay, HEADER_GAP_MS, type DayGroup, type Timeline, type TimelineInput, type TimelineRow } from "./grouping";
export { classifyCallEvent, foldCallEvents, formatCallDuration, type CallEvent, type FoldedMessage } from "./call-events";
export { MessageList, useTimeline, type MessageListProps, type SharedRowProps } from "./message-list";
export { MessageRow, formatMessageTime, type MessageRowProps } from "./message-row";
export { DaySeparator } from "./day-separator";
export { MessageText, type MessageTextProps } from "./message-text";
export { renderTextBody, textBodyMemo, TEXT_BODY_MEMO_SIZE } from "./text-body";
export { sanitizeMessageHtml, isOpenableLink } from "./sanitize";
export { BlockKit, type BlockKitProps, type BlockActionHandler } from "./block-kit";
export { runBlockAction } from "./block-actions";
export { MrkdwnView } from "./mrkdwn-view";
export { parseMrkdwn, parseInline } from "./mrkdwn";
export { avatarColors, personName, personInitials, appName, appInitials, userIdHash } from "./authors";
export { AuthorAvatar } from "./author-avatar";
export { userLookup, createUserLookup, type LookedUpUser, type UserLookup } from "./user-lookup";
export { useAuthor } from "./use-author";
