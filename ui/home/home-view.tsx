/**
 * The Home view: the workspace's pinned messages, the user's bookmarks and the
 * workspace's posts, in three tabs. Bookmarks load first, then pins; the posts
 * list loads at the same time for its count.
 */
import { useCallback, useEffect, useRef, useState } from "react";
import { Bookmark, Pin, type LucideIcon } from "lucide-react";
import { useSidebarData } from "../app/sidebar-data";
import { EmptyList, openableRow, SkeletonBar, SkeletonList } from "../components/list-states";
import { Tabs, TabsContent, TabsList, TabsTrigger } from "../components/tabs";
import { chatApiClient } from "../messaging/chat-api/client";
import { requestMessageJump } from "../messaging/pins";
import { MessageText } from "../messaging/rendering/message-text";
import { PostsTab, usePostsList } from "../posts/posts-tab";
import { OrbiskApiError } from "../service/errors";
import { requestJson } from "../service/request";
import { errorMessage } from "../shared/error-message";
import { entryBody, homeTimeLabel, readHomeBookmarks, readHomePins, type HomeEntry } from "./home-records";

const SKELETON_ROWS = 6;

interface HomeData {
  loading: boolean;
  error: string | null;
  pins: HomeEntry[];
  bookmarks: HomeEntry[];
}

function useHomeData(token: string | null, onUnauthorized: () => void): HomeData {
  const [data, setData] = useState<HomeData>({ loading: Boolean(token), error: null, pins: [], bookmarks: [] });
  const unauthorized = useRef(onUnauthorized);
  useEffect(() => {
    unauthorized.current = onUnauthorized;
  });

  useEffect(() => {
    if (!token) return;
    let current = true;
    const load = async () => {
      setData((held) => ({ ...held, loading: true, error: null }));
      try {
        const fetchList = (path: string) => requestJson<unknown>(chatApiClient.buildChatUrl([path]), { token, fallbackError: "Failed to load data" });
        const bookmarks = readHomeBookmarks(await fetchList("bookmarks"));
        // Pins are asked for only once the bookmarks arrived.
        const pins = readHomePins(await fetchList("pins"));
        if (current) setData({ loading: false, error: null, pins, bookmarks });
      } catch (error) {
        if (!current) return;
        console.error("Failed to load home data:", error);
        setData({ loading: false, error: errorMessage(error, "Failed to load data"), pins: [], bookmarks: [] });
        if (error instanceof OrbiskApiError && error.status === 401) unauthorized.current();
      }
    };
    void load();
    return () => {
      current = false;
    };
  }, [token]);
  return data;
}

function EntryRow({ entry, onOpen }: { entry: HomeEntry; onOpen: (entry: HomeEntry) => void }) {
  const body = entryBody(entry);
  return (
    <li>
      <div
        {...openableRow(() => onOpen(entry))}
        className="flex w-full cursor-pointer flex-col gap-1 rounded-lg border border-border bg-surface-raised px-4 py-3 text-left transition-colors hover:bg-muted focus-visible:bg-muted focus-visible:outline-none"
        data-home-entry={entry.messageId}
      >
        <span className="flex items-center gap-2 text-xs text-muted-foreground">
          <span className="font-medium text-foreground">#{entry.channelName}</span>
          <span>{homeTimeLabel(entry.markedAt)}</span>
        </span>
        {body.kind === "deleted" ? (
          <span className="text-sm italic text-muted-foreground">Message deleted</span>
        ) : body.kind === "text" ? (
          <MessageText text={body.html} className="line-clamp-4 text-sm" />
        ) : (
          <span className="text-sm italic text-muted-foreground">Message unavailable</span>
        )}
      </div>
    </li>
  );
}

function EntryList({ entries, empty, hint, icon, onOpen, label }: { entries: HomeEntry[]; empty: string; hint: string; icon: LucideIcon; onOpen: (entry: HomeEntry) => void; label: string }) {
  if (entries.length === 0) return <EmptyList icon={icon} title={empty} hint={hint} />;
  return (
    <ul className="flex flex-col gap-2" aria-label={label}>
      {entries.map((entry) => (
        <EntryRow key={entry.id} entry={entry} onOpen={onOpen} />
      ))}
    </ul>
  );
}

function HomeSkeleton() {
  return (
    <SkeletonList
      count={SKELETON_ROWS}
      label="Loading"
      className="flex flex-col gap-2"
      rowClassName="flex flex-col gap-2 rounded-lg border border-border px-4 py-3"
      row={
        <>
          <SkeletonBar className="h-3 w-1/4 rounded" />
          <SkeletonBar className="h-3.5 w-3/4 rounded" />
        </>
      }
    />
  );
}

function withCount(label: string, count: number): string {
  return count > 0 ? `${label} ${count}` : label;
}

export function HomeView() {
  const { token, navigate, sessionInvalid } = useSidebarData();
  const { loading, error, pins, bookmarks } = useHomeData(token, sessionInvalid);
  const postsList = usePostsList();
  const [tab, setTab] = useState("pins");

  const open = useCallback(
    (entry: HomeEntry) => {
      navigate({ kind: "channel", channelId: entry.channelId });
      requestMessageJump(entry.channelId, entry.messageId);
    },
    [navigate],
  );

  return (
    <section className="flex min-h-0 flex-1 flex-col" aria-labelledby="home-heading" data-home-view="">
      <header className="border-b border-border px-6 py-4">
        <h1 id="home-heading" className="text-lg font-semibold tracking-tight">
          Home
        </h1>
      </header>
      <div className="min-h-0 flex-1 overflow-y-auto px-6 py-4">
        {loading ? (
          <HomeSkeleton />
        ) : error ? (
          <p className="text-sm text-destructive" role="alert">
            Error: {error}
          </p>
        ) : (
          <Tabs value={tab} onValueChange={setTab}>
            <TabsList aria-label="Home">
              <TabsTrigger value="pins">{withCount("Pins", pins.length)}</TabsTrigger>
              <TabsTrigger value="bookmarks">{withCount("Bookmarks", bookmarks.length)}</TabsTrigger>
              <TabsTrigger value="posts">{withCount("Posts", postsList.posts.length)}</TabsTrigger>
            </TabsList>
            <TabsContent value="pins">
              <EntryList entries={pins} empty="No pinned messages" hint="Pin important messages to find them quickly" icon={Pin} onOpen={open} label="Pinned messages" />
            </TabsContent>
            <TabsContent value="bookmarks">
              <EntryList entries={bookmarks} empty="No bookmarks" hint="Bookmark messages to save them for later" icon={Bookmark} onOpen={open} label="Bookmarks" />
            </TabsContent>
            <TabsContent value="posts">
              <PostsTab list={postsList} />
            </TabsContent>
          </Tabs>
        )}
      </div>
    </section>
  );
}
