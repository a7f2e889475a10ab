/**
 * The posts loaders of the screens: the workspace's posts list, one post and
 * a post's comments. Each result is kept with the session and post it was
 * loaded for, so an answer for an older session or post is never shown, and
 * a load started later wins over an earlier one. A 401 ends the session.
 */
import { useCallback, useEffect, useRef, useState } from "react";
import { useSidebarData } from "../app/sidebar-data";
import { getErrorStatus } from "../service/errors";
import { commentAdded, commentDeleted, commentEdited, commentReplaced } from "./comments-state";
import { postsApi, type PostsApi } from "./posts-api";
import type { Post, PostComment } from "./records";

function messageOf(error: unknown, fallback: string): string {
  return error instanceof Error && error.message ? error.message : fallback;
}

/** The session's token and the way out on a 401. */
function useSession() {
  const { token, sessionInvalid } = useSidebarData();
  // The shell may hand a new function on every render; loads must not restart for that.
  const ending = useRef(sessionInvalid);
  useEffect(() => {
    ending.current = sessionInvalid;
  }, [sessionInvalid]);
  const onFailure = useCallback((error: unknown) => {
    if (getErrorStatus(error) === 401) ending.current();
  }, []);
  return { token, onFailure };
}

/** A counter that tells whether an answer still belongs to the latest load. */
function useTickets() {
  const counter = useRef(0);
  const begin = useCallback(() => ++counter.current, []);
  const isCurrent = useCallback((ticket: number) => ticket === counter.current, []);
  return { begin, isCurrent };
}

export interface PostsList {
  posts: Post[];
  loading: boolean;
  error: string | null;
  /** Fetches the list again (no request without a token). */
  reload(): Promise<void>;
  /** Sends a new post; on success it goes first and is answered, on failure the error is set and null answered. */
  create(title: string, content: string): Promise<Post | null>;
  /** The list shows this record of a post it holds (after an edit or newly counted comments). */
  replacePost(post: Post): void;
  removePost(postId: string): void;
}

interface ListState {
  key: string | null;
  posts: Post[];
  loading: boolean;
  error: string | null;
}

const NO_LIST: ListState = { key: null, posts: [], loading: false, error: null };

/** The posts list of one screen, loaded when the screen opens. */
export function usePostsList(api: PostsApi = postsApi): PostsList {
  const { token, onFailure } = useSession();
  const { begin, isCurrent } = useTickets();
  const [state, setState] = useState<ListState>(NO_LIST);

  const reload = useCallback(async () => {
    if (!token) return;
    const ticket = begin();
    setState((s) => ({ key: token, posts: s.key === token ? s.posts : [], loading: true, error: null }));
    try {
      const posts = await api.listPosts(token);
      if (isCurrent(ticket)) setState({ key: token, posts, loading: false, error: null });
    } catch (failure) {
      if (isCurrent(ticket)) setState((s) => ({ ...s, loading: false, error: messageOf(failure, "Failed to fetch posts") }));
      onFailure(failure);
    }
  }, [api, token, onFailure, begin, isCurrent]);

  /** Changes the list of this session only. */
  const change = useCallback(
    (update: (s: ListState) => ListState) => setState((s) => (s.key === token ? update(s) : s)),
    [token],
  );

  const create = useCallback(
    async (title: string, content: string) => {
      if (!token) return null;
      try {
        const post = await api.createPost(token, title, content);
        change((s) => ({ ...s, posts: [post, ...s.posts.filter((entry) => entry.id !== post.id)] }));
        return post;
      } catch (failure) {
        change((s) => ({ ...s, error: messageOf(failure, "Failed to create post") }));
        onFailure(failure);
        return null;
      }
    },
    [api, token, onFailure, change],
  );

  const replacePost = useCallback(
    (post: Post) => change((s) => ({ ...s, posts: s.posts.map((entry) => (entry.id === post.id ? post : entry)) })),
    [change],
  );
  const removePost = useCallback(
    (postId: string) => change((s) => ({ ...s, posts: s.posts.filter((entry) => entry.id !== postId) })),
    [change],
  );

  useEffect(() => {
    void reload();
  }, [reload]);

  const shown = state.key === token ? state : NO_LIST;
  return { posts: shown.posts, loading: shown.loading, error: shown.error, reload, create, replacePost, removePost };
}

interface Keyed<T> {
  key: string;
  value: T;
}

/** One load per key: the value of the current key, or nothing while it loads. */
function useKeyedLoad<T>(key: string | null, load: (() => Promise<T>) | null, onFailure: (failure: unknown) => void, failed: (failure: unknown) => T) {
  const [result, setResult] = useState<Keyed<T> | null>(null);
  useEffect(() => {
    if (key === null || load === null) return;
    let live = true;
    load().then(
      (value) => {
        if (live) setResult({ key, value });
      },
      (failure: unknown) => {
        if (live) setResult({ key, value: failed(failure) });
        onFailure(failure);
      },
    );
    return () => {
      live = false;
    };
    // `load` and `failed` are made anew each render; the key names what they load.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key, onFailure]);
  const current = result !== null && result.key === key ? result.value : null;
  /** Changes the value of the current key only. */
  const change = useCallback(
    (update: (value: T) => T) => setResult((r) => (r !== null && r.key === key ? { key: r.key, value: update(r.value) } : r)),
    [key],
  );
  return { current, change };
}

export interface OpenPost {
  post: Post | null;
  loading: boolean;
  error: string | null;
  /** Sends the edit; answers whether it was saved (a failure is only logged). */
  update(title: string, content: string): Promise<boolean>;
  /** Deletes the post; answers whether it is gone (a failure is only logged). */
  remove(): Promise<boolean>;
}

export function useOpenPost(postId: string, api: PostsApi = postsApi): OpenPost {
  const { token, onFailure } = useSession();
  const key = token ? `${token}|${postId}` : null;
  const { current, change } = useKeyedLoad<{ post: Post | null; error: string | null }>(
    key,
    token ? async () => ({ post: await api.loadPost(token, postId), error: null }) : null,
    onFailure,
    (failure) => ({ post: null, error: messageOf(failure, "Failed to fetch post") }),
  );

  const update = useCallback(
    async (title: string, content: string) => {
      if (!token) return false;
      try {
        const post = await api.updatePost(token, postId, title, content);
        change(() => ({ post, error: null }));
        return true;
      } catch (failure) {
        onFailure(failure);
        return false;
      }
    },
    [api, token, postId, onFailure, change],
  );

  const remove = useCallback(async () => {
    if (!token) return false;
    try {
      await api.deletePost(token, postId);
      return true;
    } catch (failure) {
      onFailure(failure);
      return false;
    }
  }, [api, token, postId, onFailure]);

  return { post: current?.post ?? null, loading: current === null, error: current?.error ?? null, update, remove };
}

export interface PostComments {
  comments: PostComment[];
  loading: boolean;
  /** Adds a comment; answers whether it was stored. */
  add(content: string): Promise<boolean>;
  /** Edits a comment at once; answers whether the service kept the edit (else it is undone). */
  edit(commentId: string, content: string): Promise<boolean>;
  /** Deletes a comment at once; it comes back when the service refuses. */
  remove(commentId: string): Promise<void>;
}

const NO_COMMENTS: PostComment[] = [];

export function usePostComments(postId: string, api: PostsApi = postsApi): PostComments {
  const { token, onFailure } = useSession();
  const key = token ? `${token}|${postId}` : null;
  // A failed load shows no comments (the failure is only logged).
  const { current, change } = useKeyedLoad<PostComment[]>(key, token ? () => api.listComments(token, postId) : null, onFailure, () => []);
  const comments = current ?? NO_COMMENTS;
  // The undo is made from the list on screen; the change and the undo each apply to the list of their moment.
  const shown = useRef(comments);
  useEffect(() => {
    shown.current = comments;
  }, [comments]);

  const add = useCallback(
    async (content: string) => {
      if (!token) return false;
      try {
        const comment = await api.addComment(token, postId, content);
        change((list) => commentAdded(list, comment));
        return true;
      } catch (failure) {
        onFailure(failure);
        return false;
      }
    },
    [api, token, postId, onFailure, change],
  );

  const edit = useCallback(
    async (commentId: string, content: string) => {
      if (!token) return false;
      const at = new Date().toISOString();
      const { undo } = commentEdited(shown.current, commentId, content, at);
      change((list) => commentEdited(list, commentId, content, at).comments);
      try {
        const saved = await api.updateComment(token, commentId, content);
        change((list) => commentReplaced(list, saved));
        return true;
      } catch (failure) {
        change(undo);
        onFailure(failure);
        return false;
      }
    },
    [api, token, onFailure, change],
  );

  const remove = useCallback(
    async (commentId: string) => {
      if (!token) return;
      const { undo } = commentDeleted(shown.current, commentId);
      change((list) => commentDeleted(list, commentId).comments);
      try {
        await api.deleteComment(token, commentId);
      } catch (failure) {
        change(undo);
        onFailure(failure);
      }
    },
    [api, token, onFailure, change],
  );

  return { comments, loading: current === null, add, edit, remove };
}
