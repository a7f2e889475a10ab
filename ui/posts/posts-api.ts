/**
 * The posts endpoints of the workspace API, one operation each. A failed
 * answer raises `OrbiskApiError` with the operation's fixed text (and the
 * answer's status, so a 401 can end the session) after writing the same
 * words and the cause to the error log.
 */
import { OrbiskApiError, getErrorStatus } from "../service/errors";
import { requestJson, requestOptionalJson, type PathBuilder } from "../service/request";
import { workspaceApiUrl } from "../service/url";
import { isRecord } from "../shared/values";
import { readComment, readList, readPost, type Post, type PostComment } from "./records";

export const POSTS_FAILURES = {
  listPosts: "Failed to fetch posts",
  createPost: "Failed to create post",
  loadPost: "Failed to fetch post",
  updatePost: "Failed to update post",
  deletePost: "Failed to delete post",
  listComments: "Failed to fetch comments",
  addComment: "Failed to create comment",
  updateComment: "Failed to update comment",
  deleteComment: "Failed to delete comment",
} as const;

type Operation = keyof typeof POSTS_FAILURES;

function field<T>(answer: unknown, key: string, read: (value: unknown) => T | null): T {
  const value = read(isRecord(answer) ? answer[key] : undefined);
  if (value === null) throw new Error(`The service answered without a ${key}`);
  return value;
}

export function createPostsApi(url: PathBuilder = workspaceApiUrl, log: (...parts: unknown[]) => void = console.error) {
  async function run<T>(operation: Operation, work: () => Promise<T>): Promise<T> {
    const text = POSTS_FAILURES[operation];
    try {
      return await work();
    } catch (error) {
      log(`${text}:`, error);
      throw new OrbiskApiError(text, getErrorStatus(error) ?? 0, error instanceof OrbiskApiError ? error.payload : null);
    }
  }
  const get = (token: string, path: string[]) => requestJson<unknown>(url(...path), { token });
  const send = (token: string, method: string, path: string[], body?: unknown) =>
    requestOptionalJson<unknown>(url(...path), { token, method, body });

  return {
    listPosts: (token: string): Promise<Post[]> =>
      run("listPosts", async () => {
        const answer = await get(token, ["posts"]);
        return readList(isRecord(answer) ? answer.posts : undefined, readPost);
      }),
    createPost: (token: string, title: string, content: string): Promise<Post> =>
      run("createPost", async () => field(await send(token, "POST", ["posts"], { title, content }), "post", readPost)),
    loadPost: (token: string, postId: string): Promise<Post | null> =>
      run("loadPost", async () => {
        const answer = await get(token, ["posts", postId]);
        return readPost(isRecord(answer) ? answer.post : undefined);
      }),
    updatePost: (token: string, postId: string, title: string, content: string): Promise<Post> =>
      run("updatePost", async () => field(await send(token, "PUT", ["posts", postId], { title, content }), "post", readPost)),
    deletePost: (token: string, postId: string): Promise<void> =>
      run("deletePost", async () => {
        await send(token, "DELETE", ["posts", postId]);
      }),
    listComments: (token: string, postId: string): Promise<PostComment[]> =>
      run("listComments", async () => {
        const answer = await get(token, ["posts", postId, "comments"]);
        return readList(isRecord(answer) ? answer.comments : undefined, readComment);
      }),
    addComment: (token: string, postId: string, content: string): Promise<PostComment> =>
      run("addComment", async () => field(await send(token, "POST", ["posts", postId, "comments"], { content }), "comment", readComment)),
    updateComment: (token: string, commentId: string, content: string): Promise<PostComment> =>
      run("updateComment", async () => field(await send(token, "PUT", ["comments", commentId], { content }), "comment", readComment)),
    deleteComment: (token: string, commentId: string): Promise<void> =>
      run("deleteComment", async () => {
        await send(token, "DELETE", ["comments", commentId]);
      }),
  };
}

export type PostsApi = ReturnType<typeof createPostsApi>;

export const postsApi = createPostsApi();
