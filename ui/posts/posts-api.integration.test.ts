import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { twoMemberWorkspace, type TwoMemberWorkspace } from "../realtime/testing/service-fixture";
import { OrbiskApiError } from "../service/errors";
import { buildUrl } from "../service/url";
import { createPostsApi, type PostsApi } from "./posts-api";

let ws: TwoMemberWorkspace;
let api: PostsApi;
const log = vi.fn();

beforeAll(async () => {
  ws = await twoMemberWorkspace();
  api = createPostsApi((...pieces) => buildUrl(ws.service.baseApiUrl, ...pieces), log);
}, 30_000);

afterAll(async () => {
  await ws?.service.stop();
});

describe("posts client against orbisk-service", () => {
  it("reads the records both members see, with the count and the commenter", async () => {
    const post = await api.createPost(ws.alice.token, "Roadmap", "<p>Q3 plans</p>");
    expect(post).toMatchObject({ title: "Roadmap", content: "<p>Q3 plans</p>", author_id: ws.alice.userId, author_first_name: "Alice", author_last_name: "Owner", comment_count: 0 });
    expect(post.created_at).toBe(post.updated_at);

    const comment = await api.addComment(ws.bob.token, post.id, "Count me in");
    expect(comment).toMatchObject({ content: "Count me in", author_id: ws.bob.userId, author_first_name: "Bob" });
    for (const token of [ws.alice.token, ws.bob.token]) {
      const [listed] = await api.listPosts(token);
      expect(listed?.comment_count).toBe(1);
      expect(listed?.recent_commenters).toEqual([{ id: ws.bob.userId, first_name: "Bob", last_name: "Member" }]);
    }
    const edited = await api.updateComment(ws.bob.token, comment.id, "Count me in twice");
    expect(edited.content).toBe("Count me in twice");
    expect(edited.updated_at).not.toBe(edited.created_at);
    expect((await api.listComments(ws.alice.token, post.id)).map((c) => c.content)).toEqual(["Count me in twice"]);
  });

  it.each([
    ["update another member's post", (postId: string) => api.updatePost(ws.bob.token, postId, "Mine", "<p>x</p>"), "Failed to update post", 403],
    ["delete another member's post", (postId: string) => api.deletePost(ws.bob.token, postId), "Failed to delete post", 403],
    ["load a post that does not exist", () => api.loadPost(ws.bob.token, "no-such-post"), "Failed to fetch post", 404],
    ["list with a bad token", () => api.listPosts("not-a-token"), "Failed to fetch posts", 401],
    ["comment on a missing post", () => api.addComment(ws.bob.token, "no-such-post", "hi"), "Failed to create comment", 404],
  ])("%s fails with the fixed text, the status and a log line", async (_name, call, text, status) => {
    const [post] = await api.listPosts(ws.alice.token);
    log.mockClear();
    const failure = await call(post?.id ?? "").then(
      () => null,
      (error: unknown) => error,
    );
    expect(failure).toBeInstanceOf(OrbiskApiError);
    expect(failure).toMatchObject({ message: text, status });
    expect(log).toHaveBeenCalledWith(`${text}:`, expect.any(OrbiskApiError));
    // Nothing changed on the author's side.
    const [after] = await api.listPosts(ws.alice.token);
    expect(after?.title).toBe("Roadmap");
  });
});
