/**
 * The comments of an open post (newest first) and their optimistic changes.
 * An edit shows at once and is undone on failure; a deletion removes the
 * comment at once and puts it back where it was on failure. Each undo only
 * touches its own comment, so two changes in flight never undo each other.
 */
import type { PostComment } from "./records";

/** A change shown before the service confirmed it, with what undoes it. */
export interface PendingChange {
  comments: PostComment[];
  undo(current: readonly PostComment[]): PostComment[];
}

export function commentAdded(comments: readonly PostComment[], comment: PostComment): PostComment[] {
  return [comment, ...comments.filter((entry) => entry.id !== comment.id)];
}

/** Replaces a comment by the service's record; a comment no longer listed stays gone. */
export function commentReplaced(comments: readonly PostComment[], comment: PostComment): PostComment[] {
  return comments.map((entry) => (entry.id === comment.id ? comment : entry));
}

/** Shows the new text at once, dated `nowIso`; the undo restores the comment as it was. */
export function commentEdited(comments: readonly PostComment[], id: string, content: string, nowIso: string): PendingChange {
  const before = comments.find((entry) => entry.id === id);
  if (!before) return { comments: [...comments], undo: (current) => [...current] };
  return {
    comments: commentReplaced(comments, { ...before, content, updated_at: nowIso }),
    undo: (current) => commentReplaced(current, before),
  };
}

/** Removes the comment at once; the undo puts it back at its place (or the nearest one left). */
export function commentDeleted(comments: readonly PostComment[], id: string): PendingChange {
  const index = comments.findIndex((entry) => entry.id === id);
  const removed = comments[index];
  if (index < 0 || !removed) return { comments: [...comments], undo: (current) => [...current] };
  const after = comments.slice(index + 1).map((entry) => entry.id);
  return {
    comments: comments.filter((entry) => entry.id !== id),
    undo(current) {
      if (current.some((entry) => entry.id === id)) return [...current];
      // Before the first comment that followed it and is still listed.
      const next = current.findIndex((entry) => after.includes(entry.id));
      const at = next < 0 ? current.length : next;
      return [...current.slice(0, at), removed, ...current.slice(at)];
    },
  };
}
