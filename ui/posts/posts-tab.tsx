/**
 * The Posts tab of the home view: the posts list, or one post's screen in its
 * place. The list is fetched each time the tab opens; coming back from a post
 * keeps it as loaded, with that post's own changes (edit, comments, deletion);
 * the window regaining the focus fetches it again.
 */
import { useEffect, useState } from "react";
import { useSidebarData } from "../app/sidebar-data";
import { PostScreen } from "./post-screen";
import { PostsListView } from "./posts-list-view";
import type { PostsList } from "./use-posts";

export { usePostsList, type PostsList } from "./use-posts";

export function PostsTab({ list }: { list: PostsList }) {
  const { currentUserId } = useSidebarData();
  const [openPostId, setOpenPostId] = useState<string | null>(null);
  const [returnedFrom, setReturnedFrom] = useState<string | null>(null);
  const { reload } = list;

  useEffect(() => {
    void reload();
  }, [reload]);

  // Posts have no live events: while the list shows, coming back to the window fetches it again,
  // so other members' new posts and comments appear without reopening the tab.
  const listShown = openPostId === null;
  useEffect(() => {
    if (!listShown) return;
    const refresh = () => void reload();
    window.addEventListener("focus", refresh);
    return () => window.removeEventListener("focus", refresh);
  }, [listShown, reload]);

  if (openPostId) {
    return (
      <PostScreen
        key={openPostId}
        postId={openPostId}
        currentUserId={currentUserId}
        onBack={(post) => {
          if (post) list.replacePost(post);
          setReturnedFrom(openPostId);
          setOpenPostId(null);
        }}
        onDeleted={(postId) => {
          list.removePost(postId);
          setReturnedFrom(null);
          setOpenPostId(null);
        }}
      />
    );
  }
  return <PostsListView list={list} currentUserId={currentUserId} returnedFrom={returnedFrom} onOpen={(post) => setOpenPostId(post.id)} />;
}
