/**
 * The timeline's pins and bookmarks: the marked ids for the rows, the row
 * toolbar's pin and bookmark buttons, the header's pins and bookmarks
 * buttons, and the jump to a message (in another channel it opens that
 * channel first).
 */
import { useCallback, useEffect, type ReactNode, type RefObject } from "react";
import { useSidebarData } from "../../app/sidebar-data";
import { BookmarksButton } from "../bookmarks/bookmarks-button";
import type { Message } from "../store";
import { MarkButtons } from "./pin-toggle";
import { onJumpRequested, takePendingJump } from "./pending-jump";
import { PinsButton } from "./pins-button";
import { useChannelMarks } from "./use-channel-marks";
import { useMessageJump } from "./use-message-jump";

export interface TimelineMarksInputs {
  channelId: string;
  token: string | null;
  containerRef: RefObject<HTMLElement | null>;
  mountFrom(messageId: string): void;
}

export interface TimelineMarks {
  pinnedIds: ReadonlySet<string>;
  bookmarkedIds: ReadonlySet<string>;
  jump(channelId: string, messageId: string): void;
  toolbar(message: Message, currentUserId: string | null): ReactNode;
}

export function useTimelineMarks({ channelId, token, containerRef, mountFrom }: TimelineMarksInputs): TimelineMarks {
  const { pinnedIds, bookmarkedIds } = useChannelMarks(channelId, token);
  const jumpTo = useMessageJump({ channelId, token, containerRef, mountFrom });
  const { navigate } = useSidebarData();
  const jump = useCallback(
    (target: string, messageId: string) => {
      if (target !== channelId) navigate({ kind: "channel", channelId: target });
      void jumpTo(target, messageId);
    },
    [channelId, navigate, jumpTo],
  );
  // A jump another view left for this channel (it opened the channel to get here).
  useEffect(() => {
    const takeJump = () => {
      const messageId = takePendingJump(channelId);
      if (messageId) void jumpTo(channelId, messageId);
    };
    takeJump();
    return onJumpRequested(takeJump);
  }, [channelId, jumpTo]);
  const toolbar = useCallback(
    (message: Message, currentUserId: string | null) => <MarkButtons channelId={channelId} messageId={message.id} token={token} signedIn={Boolean(currentUserId)} />,
    [channelId, token],
  );
  return { pinnedIds, bookmarkedIds, jump, toolbar };
}

export function ChannelMarksActions(props: { channelId: string; token: string | null; currentUserId: string | null; onJump(channelId: string, messageId: string): void }) {
  return (
    <>
      <PinsButton {...props} />
      <BookmarksButton token={props.token} onJump={props.onJump} />
    </>
  );
}
