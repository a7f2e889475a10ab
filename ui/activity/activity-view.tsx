/**
 * The Activity view: the user's mentions, reactions, thread replies and
 * keyword matches, newest first, with filters; older pages load as the list
 * end comes near. Opening the view (and "Refresh") loads the first page and
 * marks what it shows as read.
 */
import { useEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";
import { AtSign, Bell, KeyRound, MessageCircle, MessagesSquare, RotateCw, SmilePlus } from "lucide-react";
import { useSidebarData } from "../app/sidebar-data";
import { Alert } from "../components/alert";
import { Badge } from "../components/badge";
import { Button } from "../components/button";
import { cn } from "../components/cn";
import { EmptyList, openableRow, SkeletonBar, SkeletonList } from "../components/list-states";
import { Spinner } from "../components/spinner";
import { requestMessageJump } from "../messaging/pins";
import { avatarColors } from "../messaging/rendering/authors";
import { MessageText } from "../messaging/rendering/message-text";
import {
  ACTIVITY_FILTERS,
  activityLabel,
  activityVerb,
  actorInitials,
  EMPTY_FILTER_TEXTS,
  filterItems,
  locationLabel,
  unreadCount,
  type ActivityFilter,
  type ActivityItem,
} from "./activity-items";
import { fetchActivityPage, markActivityRead } from "./activity-api";
import { ActivityFeed } from "./activity-feed";
import { useEndSentinel } from "./use-end-sentinel";

const SKELETON_ROWS = 7;

function KindIcon({ kind }: { kind: string }) {
  const className = "size-2.5";
  switch (kind) {
    case "mention":
    case "channel_mention":
    case "here_mention":
      return <AtSign className={className} aria-hidden />;
    case "keyword":
      return <KeyRound className={className} aria-hidden />;
    case "thread_reply":
      return <MessagesSquare className={className} aria-hidden />;
    case "reaction":
      return <SmilePlus className={className} aria-hidden />;
    default:
      return <Bell className={className} aria-hidden />;
  }
}

function ActivityRow({ item, currentUserId, onOpen }: { item: ActivityItem; currentUserId: string | null; onOpen: (item: ActivityItem) => void }) {
  const colors = avatarColors(item.actor.id, currentUserId);
  return (
    <li>
      <div
        {...openableRow(() => onOpen(item))}
        className={cn(
          "flex w-full cursor-pointer gap-3 rounded-lg px-3 py-3 text-left transition-colors hover:bg-muted focus-visible:bg-muted focus-visible:outline-none",
          item.unread && "bg-accent-soft/40",
        )}
        data-activity-item={item.id}
        data-unread={item.unread ? "true" : "false"}
      >
        <span className="relative shrink-0">
          <span className="flex size-9 items-center justify-center rounded-full text-xs font-semibold" style={{ background: colors.background, color: colors.text }} aria-hidden>
            {actorInitials(item.actor.name)}
          </span>
          <span className="absolute -bottom-0.5 -right-0.5 flex size-4 items-center justify-center rounded-full border-2 border-background bg-surface-raised text-foreground">
            <KindIcon kind={item.kind} />
          </span>
        </span>
        <span className="flex min-w-0 flex-1 flex-col gap-1">
          <span className="flex flex-wrap items-center gap-x-2 gap-y-1 text-sm">
            <span>
              <span className="font-semibold">{item.actor.name}</span> <span className="text-muted-foreground">{activityVerb(item)}</span>
            </span>
            <span className="inline-flex items-center gap-1 rounded-md bg-muted px-1.5 py-0.5 text-[11px] font-medium text-muted-foreground">
              {item.isDm && <MessageCircle className="size-3" aria-hidden />}
              {locationLabel(item)}
            </span>
            {item.unread && <span className="size-2 rounded-full bg-accent" role="img" aria-label="Unread activity" title="Unread activity" />}
          </span>
          <MessageText text={item.previewText} className="line-clamp-3 text-sm text-muted-foreground" />
          <span className="text-xs text-muted-foreground">
            {activityLabel(item.kind)} · {item.timestampLabel}
          </span>
        </span>
      </div>
    </li>
  );
}

function ActivitySkeleton() {
  return (
    <SkeletonList
      count={SKELETON_ROWS}
      label="Loading activity"
      className="flex flex-col gap-1"
      rowClassName="flex gap-3 px-3 py-3"
      row={
        <>
          <SkeletonBar className="size-9 shrink-0 rounded-full" />
          <span className="flex flex-1 flex-col gap-2">
            <SkeletonBar className="h-3.5 w-1/3 rounded" />
            <SkeletonBar className="h-3 w-4/5 rounded" />
            <SkeletonBar className="h-3 w-1/5 rounded" />
          </span>
        </>
      }
    />
  );
}

export function ActivityView() {
  const { token, currentUserId, navigate, sessionInvalid } = useSidebarData();
  const [feed] = useState(() => new ActivityFeed({ fetchPage: fetchActivityPage, markRead: markActivityRead }));
  useEffect(() => feed.setOnUnauthorized(sessionInvalid), [feed, sessionInvalid]);
  const state = useSyncExternalStore(feed.subscribe, feed.getState);
  const [filter, setFilter] = useState<ActivityFilter>("All");
  const scrollRef = useRef<HTMLDivElement>(null);
  const sentinelRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    void feed.loadFirst(token);
  }, [feed, token]);

  useEndSentinel(scrollRef, sentinelRef, Boolean(token) && state.hasMore && !state.loading && !state.loadingMore, () => void feed.loadOlder(token));

  const shown = useMemo(() => filterItems(state.items, filter), [state.items, filter]);
  const unread = unreadCount(state.items);

  const open = (item: ActivityItem) => {
    if (!item.channelId) return;
    navigate({ kind: "channel", channelId: item.channelId });
    if (item.messageId) requestMessageJump(item.channelId, item.messageId);
  };

  return (
    <section className="flex min-h-0 flex-1 flex-col" aria-labelledby="activity-heading" data-activity-view="">
      <header className="flex items-center gap-3 border-b border-border px-6 py-4">
        <h1 id="activity-heading" className="text-lg font-semibold tracking-tight">
          Activity
        </h1>
        {unread > 0 && (
          <Badge tone="accent" aria-label={`${unread} unread`}>
            {unread}
          </Badge>
        )}
        <div className="flex-1" />
        <Button variant="outline" size="sm" disabled={state.loading} onClick={() => void feed.loadFirst(token)}>
          <RotateCw className={cn("size-3.5", state.loading && "animate-spin")} aria-hidden />
          Refresh
        </Button>
      </header>
      <div className="flex flex-wrap gap-1.5 px-6 pt-3" role="group" aria-label="Filter activity">
        {ACTIVITY_FILTERS.map((name) => (
          <Button key={name} variant={filter === name ? "primary" : "ghost"} size="sm" aria-pressed={filter === name} onClick={() => setFilter(name)}>
            {name}
          </Button>
        ))}
      </div>
      {state.error && (
        <div className="px-6 pt-3">
          <Alert tone="destructive">{state.error}</Alert>
        </div>
      )}
      <div ref={scrollRef} className="min-h-0 flex-1 overflow-y-auto px-3 py-3" data-activity-scroll="">
        {state.loading ? (
          <ActivitySkeleton />
        ) : shown.length === 0 ? (
          <EmptyList icon={Bell} title="No activity yet" hint={EMPTY_FILTER_TEXTS[filter]} />
        ) : (
          <ul className="flex flex-col gap-0.5" aria-label="Activity">
            {shown.map((item) => (
              <ActivityRow key={item.id} item={item} currentUserId={currentUserId} onOpen={open} />
            ))}
          </ul>
        )}
        <div ref={sentinelRef} className="h-px" aria-hidden data-sentinel="end" />
        {state.loadingMore && (
          <div className="flex items-center justify-center gap-2 py-3 text-xs text-muted-foreground" role="status">
            <Spinner className="size-3.5" />
            Loading more activity...
          </div>
        )}
        {!state.loading && !state.loadingMore && !state.hasMore && state.items.length > 0 && (
          <p className="py-4 text-center text-xs text-muted-foreground">You&apos;re caught up.</p>
        )}
      </div>
    </section>
  );
}
