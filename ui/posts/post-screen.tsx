/**
 * One post: its content in the read-only editor, the author's menu (edit,
 * delete after confirmation) and the comments, each editable and deletable
 * by its author.
 */
import { ArrowLeft, MoreHorizontal, Pencil, Trash2 } from "lucide-react";
import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { Button } from "../components/button";
import { ConfirmDialog } from "../components/confirm-dialog";
import { Menu, MenuContent, MenuItem, MenuTrigger } from "../components/menu";
import { Spinner } from "../components/spinner";
import { Textarea } from "../components/textarea";
import { PersonAvatar } from "./person-avatar";
import { PostEditor } from "./post-editor";
import { PostFormDialog } from "./post-form-dialog";
import { isEdited, personName, postDateTime, withComments, type Post, type PostComment } from "./records";
import { useOpenPost, usePostComments, type PostComments } from "./use-posts";

export interface PostScreenProps {
  postId: string;
  currentUserId: string | null;
  /** Back to the list, with the post as the list should now show it (null when it never loaded). */
  onBack: (post: Post | null) => void;
  onDeleted: (postId: string) => void;
}

export function PostScreen({ postId, currentUserId, onBack, onDeleted }: PostScreenProps) {
  const open = useOpenPost(postId);
  const comments = usePostComments(postId);
  const [editing, setEditing] = useState(false);
  const [confirming, setConfirming] = useState(false);
  const [deleting, setDeleting] = useState(false);
  const [deleteFailed, setDeleteFailed] = useState(false);
  const backButton = useRef<HTMLButtonElement>(null);
  const { post } = open;
  const isAuthor = post !== null && currentUserId !== null && post.author_id === currentUserId;

  useEffect(() => backButton.current?.focus(), []);

  const back = () => onBack(post && !comments.loading ? withComments(post, comments.comments) : post);

  const confirmDelete = async () => {
    setDeleting(true);
    setDeleteFailed(false);
    const gone = await open.remove();
    setDeleting(false);
    if (gone) {
      setConfirming(false);
      onDeleted(postId);
    } else {
      setDeleteFailed(true);
    }
  };

  return (
    <article className="flex min-h-0 flex-1 flex-col gap-5" data-post-screen={postId}>
      <div className="flex items-center justify-between gap-2">
        <Button ref={backButton} variant="ghost" size="sm" onClick={back}>
          <ArrowLeft aria-hidden />
          Back to Posts
        </Button>
        {isAuthor && (
          <Menu>
            <MenuTrigger asChild>
              <Button variant="ghost" size="icon-sm" aria-label="Post actions">
                <MoreHorizontal aria-hidden />
              </Button>
            </MenuTrigger>
            <MenuContent align="end">
              <MenuItem onSelect={() => setEditing(true)}>
                <Pencil aria-hidden />
                Edit Post
              </MenuItem>
              <MenuItem
                tone="destructive"
                onSelect={() => {
                  setDeleteFailed(false);
                  setConfirming(true);
                }}
              >
                <Trash2 aria-hidden />
                Delete Post
              </MenuItem>
            </MenuContent>
          </Menu>
        )}
      </div>

      {open.loading ? (
        <div className="flex justify-center p-10" role="status" aria-label="Loading post">
          <Spinner className="size-5" />
        </div>
      ) : !post ? (
        <p role="alert" className="p-10 text-center text-sm text-muted-foreground">
          {open.error ?? "Post not found"}
        </p>
      ) : (
        <>
          <header className="flex flex-col gap-3">
            <h1 className="text-2xl font-semibold tracking-tight text-foreground">{post.title}</h1>
            <div className="flex flex-wrap items-center gap-2 text-sm text-muted-foreground">
              <PersonAvatar userId={post.author_id} firstName={post.author_first_name} lastName={post.author_last_name} currentUserId={currentUserId} />
              <span className="font-medium text-foreground">{personName(post.author_first_name, post.author_last_name)}</span>
              <span>{postDateTime(post.created_at)}</span>
              {isEdited(post) && <span>• edited</span>}
            </div>
          </header>
          <PostEditor content={post.content} className="text-[15px]" />
          <CommentsSection comments={comments} currentUserId={currentUserId} />
          <PostFormDialog
            mode="edit"
            open={editing}
            onClose={() => setEditing(false)}
            initialTitle={post.title}
            initialContent={post.content}
            onSubmit={open.update}
            failureText="Failed to update post"
          />
          <ConfirmDialog
            open={confirming}
            tone="destructive"
            title="Delete Post?"
            description="This action cannot be undone. This will permanently delete the post and all its comments."
            confirmLabel="Delete"
            busy={deleting}
            busyLabel="Deleting..."
            error={deleteFailed ? "Failed to delete post" : null}
            onConfirm={() => void confirmDelete()}
            onClose={() => setConfirming(false)}
          />
        </>
      )}
    </article>
  );
}

function CommentsSection({ comments, currentUserId }: { comments: PostComments; currentUserId: string | null }) {
  const [draft, setDraft] = useState("");
  const [sending, setSending] = useState(false);
  const list = comments.comments;
  const canSend = draft.trim() !== "" && !sending;

  const send = async () => {
    if (!canSend) return;
    setSending(true);
    const added = await comments.add(draft.trim());
    setSending(false);
    if (added) setDraft("");
  };

  // Enter posts; Shift+Enter starts a new line.
  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key === "Enter" && !event.shiftKey && !event.nativeEvent.isComposing) {
      event.preventDefault();
      void send();
    }
  };

  return (
    <section className="flex flex-col gap-4 border-t border-border pt-5" aria-label="Comments">
      <h2 className="text-base font-semibold text-foreground">
        Comments{list.length > 0 ? ` (${list.length})` : ""}
      </h2>
      <form
        className="flex items-end gap-2"
        onSubmit={(event) => {
          event.preventDefault();
          void send();
        }}
      >
        <Textarea
          value={draft}
          disabled={sending}
          maxLength={5000}
          placeholder="Add a comment..."
          aria-label="Add a comment..."
          onChange={(event) => setDraft(event.target.value)}
          onKeyDown={onKeyDown}
          className="max-h-40 min-h-10! resize-none [field-sizing:content]"
          rows={1}
        />
        <Button type="submit" disabled={!canSend}>
          {sending ? "Posting..." : "Post"}
        </Button>
      </form>
      {comments.loading && list.length === 0 ? (
        <div className="flex justify-center p-4" role="status" aria-label="Loading comments">
          <Spinner className="size-4" />
        </div>
      ) : list.length === 0 ? (
        <p className="text-sm text-muted-foreground">No comments yet. Be the first to comment!</p>
      ) : (
        <ul className="flex flex-col gap-4">
          {list.map((comment) => (
            <li key={comment.id}>
              <CommentItem comment={comment} currentUserId={currentUserId} comments={comments} />
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

function CommentItem({ comment, currentUserId, comments }: { comment: PostComment; currentUserId: string | null; comments: PostComments }) {
  const [editing, setEditing] = useState(false);
  const [text, setText] = useState(comment.content);
  const [saving, setSaving] = useState(false);
  const own = currentUserId !== null && comment.author_id === currentUserId;
  const canSave = text.trim() !== "" && !saving;

  const save = async () => {
    if (!canSave) return;
    setSaving(true);
    const saved = await comments.edit(comment.id, text.trim());
    setSaving(false);
    if (saved) setEditing(false);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key === "Escape") {
      event.preventDefault();
      setEditing(false);
    } else if (event.key === "Enter" && (event.metaKey || event.ctrlKey)) {
      event.preventDefault();
      void save();
    }
  };

  return (
    <div className="flex gap-3" data-comment={comment.id}>
      <PersonAvatar userId={comment.author_id} firstName={comment.author_first_name} lastName={comment.author_last_name} currentUserId={currentUserId} />
      <div className="flex min-w-0 flex-1 flex-col gap-1">
        <div className="flex flex-wrap items-center gap-2 text-xs text-muted-foreground">
          <span className="text-sm font-medium text-foreground">{personName(comment.author_first_name, comment.author_last_name)}</span>
          <span>{postDateTime(comment.created_at)}</span>
          {isEdited(comment) && <span>• edited</span>}
          {own && !editing && (
            <Menu>
              <MenuTrigger asChild>
                <Button variant="ghost" size="icon-sm" className="ml-auto" aria-label="Comment actions">
                  <MoreHorizontal aria-hidden />
                </Button>
              </MenuTrigger>
              <MenuContent align="end">
                <MenuItem
                  onSelect={() => {
                    setText(comment.content);
                    setEditing(true);
                  }}
                >
                  <Pencil aria-hidden />
                  Edit
                </MenuItem>
                <MenuItem tone="destructive" onSelect={() => void comments.remove(comment.id)}>
                  <Trash2 aria-hidden />
                  Delete
                </MenuItem>
              </MenuContent>
            </Menu>
          )}
        </div>
        {editing ? (
          <div className="flex flex-col gap-2">
            <Textarea
              autoFocus
              value={text}
              disabled={saving}
              maxLength={5000}
              aria-label="Edit comment"
              onChange={(event) => setText(event.target.value)}
              onKeyDown={onKeyDown}
            />
            <div className="flex gap-2">
              <Button size="sm" disabled={!canSave} onClick={() => void save()}>
                {saving ? "Saving..." : "Save"}
              </Button>
              <Button size="sm" variant="outline" disabled={saving} onClick={() => setEditing(false)}>
                Cancel
              </Button>
            </div>
          </div>
        ) : (
          <p className="whitespace-pre-wrap break-words text-sm text-foreground">{comment.content}</p>
        )}
      </div>
    </div>
  );
}
