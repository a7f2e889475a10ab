import { describe, expect, it } from "vitest";
import { commentAdded, commentDeleted, commentEdited, commentReplaced } from "./comments-state";
import type { PostComment } from "./records";

function c(id: string, content = id): PostComment {
  return { id, content, author_id: "u", author_first_name: "U", author_last_name: "", created_at: "t0", updated_at: "t0" };
}

const ids = (list: readonly PostComment[]) => list.map((entry) => `${entry.id}:${entry.content}`);

describe("adding and replacing", () => {
  it("puts a new comment first and never twice", () => {
    expect(ids(commentAdded([c("b"), c("a")], c("c")))).toEqual(["c:c", "b:b", "a:a"]);
    expect(ids(commentAdded([c("b"), c("a")], c("a", "again")))).toEqual(["a:again", "b:b"]);
  });
  it("replaces in place, and a comment no longer listed stays gone", () => {
    expect(ids(commentReplaced([c("b"), c("a")], c("a", "saved")))).toEqual(["b:b", "a:saved"]);
    expect(ids(commentReplaced([c("b")], c("a", "saved")))).toEqual(["b:b"]);
  });
});

describe("an edit shows at once and is undone on failure", () => {
  it.each([
    ["nothing else changed", (list: PostComment[]) => list, ["c:c", "b:b", "a:a"]],
    ["a comment was added meanwhile", (list: PostComment[]) => commentAdded(list, c("d")), ["d:d", "c:c", "b:b", "a:a"]],
    ["another comment was deleted meanwhile", (list: PostComment[]) => commentDeleted(list, "c").comments, ["b:b", "a:a"]],
  ])("%s", (_name, meanwhile, afterUndo) => {
    const start = [c("c"), c("b"), c("a")];
    const change = commentEdited(start, "b", "new", "t1");
    expect(ids(change.comments)).toEqual(["c:c", "b:new", "a:a"]);
    expect(change.comments[1]?.updated_at).toBe("t1");
    const undone = change.undo(meanwhile(change.comments));
    expect(ids(undone)).toEqual(afterUndo);
    expect(undone.find((entry) => entry.id === "b")?.updated_at).toBe("t0");
  });

  it("an edit of an unknown comment changes nothing", () => {
    const start = [c("a")];
    const change = commentEdited(start, "zz", "new", "t1");
    expect(ids(change.comments)).toEqual(["a:a"]);
    expect(ids(change.undo(change.comments))).toEqual(["a:a"]);
  });
});

describe("a deletion shows at once and the comment comes back at its place on failure", () => {
  it.each([
    ["the first", "c", (list: PostComment[]) => list, ["c", "b", "a"]],
    ["a middle one", "b", (list: PostComment[]) => list, ["c", "b", "a"]],
    ["the last", "a", (list: PostComment[]) => list, ["c", "b", "a"]],
    ["a middle one after a new comment arrived", "b", (list: PostComment[]) => commentAdded(list, c("d")), ["d", "c", "b", "a"]],
    ["a middle one whose follower was deleted too", "b", (list: PostComment[]) => commentDeleted(list, "a").comments, ["c", "b"]],
  ])("%s", (_name, id, meanwhile, afterUndo) => {
    const change = commentDeleted([c("c"), c("b"), c("a")], id);
    expect(change.comments.map((entry) => entry.id)).not.toContain(id);
    expect(change.comments).toHaveLength(2);
    expect(change.undo(meanwhile(change.comments)).map((entry) => entry.id)).toEqual(afterUndo);
  });

  it("an undo never lists the comment twice", () => {
    const change = commentDeleted([c("b"), c("a")], "a");
    expect(change.undo([c("b"), c("a")]).map((entry) => entry.id)).toEqual(["b", "a"]);
  });
});
