/**
 * The one dispatcher of socket frames, keyed on the frame's `type`: it applies
 * timeline events to the channel store first, then tells the named listeners.
 * Frames whose type begins with "task-" go to the board store and nowhere else.
 */
import { idText, isRecord, parseInteger, textOrNull, type JsonRecord } from "../shared/values";
import { parseFrame } from "./frames";
import type { CallbackRegistry, ListenerSet } from "./registry";
import { readTimelineEvent, type TimelineEventSink } from "./timeline-events";

export type WorkspaceRole = "owner" | "admin" | "member";

export interface MembershipChange {
  orgId: string | null;
  role: WorkspaceRole;
}

/** What a dispatch may touch: the connection's registry, its joined channels and membership listeners. */
export interface DispatchContext {
  callbacks: CallbackRegistry;
  subscribedChannels: Set<string>;
  membershipListeners: ListenerSet<[MembershipChange]>;
}

export type Dispatcher = (raw: string, context: DispatchContext) => void;

export interface DispatcherDependencies {
  timeline: TimelineEventSink;
  board: (frame: JsonRecord & { type: string }) => void;
  notify: (title: string, body?: string) => void;
}

const CALL_EVENTS = {
  "call-started": "callStarted",
  "call-updated": "callUpdated",
  "call-joined": "callJoined",
  "call-left": "callLeft",
  "call-declined": "callDeclined",
  "call-missed": "callMissed",
  "call-ended": "callEnded",
} as const;

const PLAIN_EVENTS = {
  "thread-edited": "threadEdited",
  "thread-deleted": "threadDeleted",
  "message-pinned": "messagePinned",
  "message-unpinned": "messageUnpinned",
  "bookmark-added": "bookmarkAdded",
  "bookmark-removed": "bookmarkRemoved",
} as const;

const ROLES: readonly string[] = ["owner", "admin", "member"];

function emitUnread(callbacks: CallbackRegistry, entry: JsonRecord, sequenceField: string): void {
  const channelId = idText(entry.channelId);
  if (!channelId) return;
  callbacks.emit("unread", channelId, parseInteger(entry.unreadCount), parseInteger(entry[sequenceField]));
}

export function createDispatcher(deps: DispatcherDependencies): Dispatcher {
  const applyTimeline = (frame: JsonRecord & { type: string }): boolean => {
    const event = readTimelineEvent(frame);
    if (!event) return false;
    deps.timeline.apply(event);
    return true;
  };

  return (raw, { callbacks, subscribedChannels, membershipListeners }) => {
    try {
      const frame = parseFrame(raw);
      if (!frame) throw new Error("Frame is not a JSON object with a text type");
      const { type } = frame;
      if (type.startsWith("task-")) {
        deps.board(frame);
        return;
      }
      const channelId = idText(frame.channelId);
      switch (type) {
        case "authenticated":
        case "presence-batch":
        case "joined":
          return;
        case "error":
          console.error("[WS] Error:", frame.error);
          return;
        case "unread-count-update":
          emitUnread(callbacks, frame, "lastMessageSeq");
          return;
        case "unread-count-batch":
          if (Array.isArray(frame.updates)) {
            for (const entry of frame.updates) if (isRecord(entry)) emitUnread(callbacks, entry, "lastMessageSeq");
          }
          return;
        case "mark-read-ack":
          emitUnread(callbacks, frame, "lastReadSeq");
          return;
        case "channel-deleted":
          if (!channelId) return;
          subscribedChannels.delete(channelId);
          callbacks.emit("channelDeleted", channelId);
          return;
        case "channel-membership-added":
          if (channelId) callbacks.emit("channelMembershipAdded", channelId, idText(frame.orgId));
          return;
        case "channel-membership-removed":
          if (!channelId) return;
          subscribedChannels.delete(channelId);
          callbacks.emit("channelMembershipRemoved", channelId, idText(frame.orgId));
          return;
        case "channel-updated":
          if (channelId && isRecord(frame.channel)) callbacks.emit("channelUpdated", channelId, frame.channel);
          return;
        case "channel-members-changed":
          if (channelId) callbacks.emit("channelMembersChanged", channelId);
          return;
        case "workspace-access-revoked":
          callbacks.emit(
            "workspaceAccessRevoked",
            idText(frame.orgId),
            textOrNull(frame.replacementToken),
            idText(frame.replacementOrgId),
          );
          return;
        case "workspace-membership-changed":
          if (typeof frame.role === "string" && ROLES.includes(frame.role)) {
            const change: MembershipChange = { orgId: idText(frame.orgId), role: frame.role as WorkspaceRole };
            membershipListeners.run((error) => console.error("[WS] Membership listener failed:", error), change);
          }
          return;
        case "notification":
          if (typeof frame.title === "string") {
            deps.notify(frame.title, typeof frame.body === "string" ? frame.body : undefined);
          }
          return;
        case "message":
          if (applyTimeline(frame) && channelId && isRecord(frame.message)) {
            callbacks.emit("message", channelId, frame.message);
          }
          return;
        case "message-edited":
          if (applyTimeline(frame) && isRecord(frame.message)) {
            callbacks.emit("messageEdit", idText(frame.message.id) ?? "", frame);
          }
          return;
        case "message_updated":
          if (!applyTimeline(frame)) console.warn("[WS] Ignoring malformed message_updated event", frame);
          return;
        case "message-deleted":
          if (applyTimeline(frame)) callbacks.emit("messageDelete", idText(frame.messageId) ?? "", frame);
          return;
        case "thread-added":
          applyTimeline(frame);
          callbacks.emit("threadAdded", frame);
          return;
        case "reaction-toggled":
          applyTimeline(frame);
          callbacks.emit("reactionToggled", frame);
          return;
        case "attachment-transcode-updated":
          applyTimeline(frame);
          callbacks.emit("attachmentTranscodeUpdated", frame);
          return;
        case "call-ringing-stopped": {
          const callId = idText(frame.callId);
          if (channelId && callId) callbacks.emit("callRingingStopped", channelId, callId, textOrNull(frame.reason));
          return;
        }
        default:
          if (type in CALL_EVENTS) {
            if (channelId) callbacks.emit(CALL_EVENTS[type as keyof typeof CALL_EVENTS], channelId, frame.call);
          } else if (type in PLAIN_EVENTS) {
            callbacks.emit(PLAIN_EVENTS[type as keyof typeof PLAIN_EVENTS], frame);
          }
      }
    } catch (error) {
      console.error("[WS] Failed to process message:", error);
    }
  };
}
