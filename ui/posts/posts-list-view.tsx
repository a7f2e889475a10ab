/** The posts list: a card per post in the service's order, the create dialog, and the empty, loading and error states. */
import { FileText, MessageSquare, Plus } from "lucide-react";
import { useState } from "react";
import { Badge } from "../components/badge";
import { Button } from "../components/button";
import { LoadingState, StatePage } from "../components/states";
import { PersonAvatar } from "./person-avatar";
import { PostFormDialog } from "./post-form-dialog";
import { isEdited, personName, postDate, postExcerpt, shownCommenters, type Post } from "./records";
import type { PostsList } from "./use-posts";

export interface PostsListViewProps {
  list: PostsList;
  currentUserId: string | null;
  onOpen: (post: Post) => void;
  /** The post whose screen was open last; its card takes the focus back. */
  returnedFrom?: string | null;
}

export function PostsListView({ list, currentUserId, onOpen, returnedFrom }: PostsListViewProps) {
  const [creating, setCreating] = useState(false);
  const { posts, loading, error } = list;

  let body;
  if (loading && posts.length === 0) {
    body = <LoadingState label="Loading posts..." />;
  } else if (error) {
    body = (
      <StatePage
        tone="error"
        title={error}
        actions={
          <Button variant="outline" onClick={() => void list.reload()}>
            Try again
          </Button>
        }
      />
    );
  } else if (posts.length === 0) {
    body = (
      <StatePage
        icon={<FileText className="size-5" aria-hidden />}
        title="No posts yet"
        description="Be the first to share something with your team"
        actions={
          <Button onClick={() => setCreating(true)}>
            <Plus aria-hidden />
            Create First Post
          </Button>
        }
      />
    );
  } else {
    body = (
      <ul className="flex flex-col gap-3" aria-label="Posts">
        {posts.map((post) => (
          <li key={post.id}>
            <PostCard post={post} currentUserId={currentUserId} onOpen={() => onOpen(post)} focus={post.id === returnedFrom} />
          </li>
        ))}
      </ul>
    );
  }

  return (
    <section className="flex min-h-0 flex-1 flex-col gap-4" data-posts-list>
      <header className="flex items-start justify-between gap-4">
        <div className="flex flex-col gap-1">
          <h2 className="text-lg font-semibold tracking-tight text-foreground">Posts</h2>
          <p className="text-sm text-muted-foreground">Share knowledge and updates with your team</p>
        </div>
        <Button onClick={() => setCreating(true)}>
          <Plus aria-hidden />
          New Post
        </Button>
      </header>
      {body}
      <PostFormDialog
        mode="create"
        open={creating}
        onClose={() => setCreating(false)}
        onSubmit={async (title, content) => (await list.create(title, content)) !== null}
        failureText="Failed to create post"
      />
    </section>
  );
}

function PostCard({ post, currentUserId, onOpen, focus }: { post: Post; currentUserId: string | null; onOpen: () => void; focus: boolean }) {
  const commenters = shownCommenters(post);
  const count = post.comment_count ?? 0;
  return (
    <button
      type="button"
      // Coming back from a post puts the keyboard where it left.
      autoFocus={focus}
      onClick={onOpen}
      data-post-card={post.id}
      className="flex w-full flex-col gap-2 rounded-panel border border-border bg-surface-raised p-4 text-left shadow-xs transition-colors hover:bg-muted/50 focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-ring"
    >
      <h3 className="text-base font-semibold tracking-tight text-foreground">{post.title}</h3>
      <div className="flex flex-wrap items-center gap-2 text-xs text-muted-foreground">
        <PersonAvatar userId={post.author_id} firstName={post.author_first_name} lastName={post.author_last_name} currentUserId={currentUserId} size="xs" />
        <span className="font-medium text-foreground">{personName(post.author_first_name, post.author_last_name)}</span>
        <span>{postDate(post.created_at)}</span>
        {isEdited(post) && <Badge>edited</Badge>}
        {commenters.length > 0 && (
          <span className="ml-auto flex items-center gap-1.5" data-comment-count={count} title={`${count} ${count === 1 ? "comment" : "comments"}`}>
            <span className="flex -space-x-1.5">
              {commenters.map((commenter, index) => (
                // The first commenter sits on top of the others.
                <span key={commenter.id} className="relative flex rounded-full ring-2 ring-surface-raised" style={{ zIndex: commenters.length - index }}>
                  <PersonAvatar
                    userId={commenter.id}
                    firstName={commenter.first_name}
                    lastName={commenter.last_name}
                    currentUserId={currentUserId}
                    size="xs"
                  />
                </span>
              ))}
            </span>
            <MessageSquare className="size-3.5" aria-hidden />
            <span>{count}</span>
          </span>
        )}
      </div>
      <p className="text-sm leading-relaxed text-muted-foreground">{postExcerpt(post.content)}</p>
    </button>
  );
}
