// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import {
  canSubmitPost,
  isEdited,
  personInitials,
  personName,
  postDate,
  postDateTime,
  postExcerpt,
  readComment,
  readList,
  readPost,
  shownCommenters,
  withComments,
  type Post,
  type PostComment,
} from "./records";

const POST: Post = {
  id: "p1",
  title: "Roadmap",
  content: "<p>Plans</p>",
  author_id: "u1",
  author_first_name: "Ada",
  author_last_name: "Lovelace",
  created_at: "2026-03-04T09:05:00.000Z",
  updated_at: "2026-03-04T09:05:00.000Z",
};

function comment(id: string, authorId: string, first = "F", last = "L"): PostComment {
  return { id, content: id, author_id: authorId, author_first_name: first, author_last_name: last, created_at: "", updated_at: "" };
}

describe("initials and names", () => {
  it.each([
    ["Ada", "Lovelace", "AL"],
    ["ada", "lovelace", "AL"],
    ["  ada ", " byron", "AB"],
    ["Ada", "", "A"],
    ["", "Lovelace", "L"],
    ["", "", "U"],
    ["  ", " ", "U"],
    ["Émile", "Zola", "ÉZ"],
  ])("%j %j gives %j", (first, last, initials) => {
    expect(personInitials(first, last)).toBe(initials);
  });

  it.each([
    ["Ada", "Lovelace", "Ada Lovelace"],
    ["Ada", "", "Ada"],
    ["", "", "Unknown user"],
  ])("the name of %j %j is %j", (first, last, name) => {
    expect(personName(first, last)).toBe(name);
  });
});

describe("postExcerpt", () => {
  const exactly150 = "a".repeat(150);
  it.each([
    ["plain text of exactly 150 characters shows whole", `<p>${exactly150}</p>`, exactly150],
    ["151 characters show 150 and an ellipsis", `<p>${exactly150}b</p>`, `${exactly150}...`],
    ["tags are removed and entities read", "<h1>Title</h1><p>A &amp; <strong>B</strong></p>", "Title A & B"],
    ["paragraphs do not run together", "<p>one</p><p>two</p><ul><li>three</li></ul>", "one two three"],
    ["markup alone gives nothing", "<p></p>", ""],
    ["a script is left out and never runs", "<script>window.hacked = 1</script><p>safe</p>", "safe"],
    ["characters outside the basic plane count once", `<p>${"😀".repeat(150)}</p>`, "😀".repeat(150)],
  ])("%s", (_name, html, excerpt) => {
    expect(postExcerpt(html)).toBe(excerpt);
    expect((window as unknown as { hacked?: number }).hacked).toBeUndefined();
  });
});

describe("isEdited", () => {
  it.each([
    ["same times", "2026-01-01T00:00:00.000Z", "2026-01-01T00:00:00.000Z", false],
    ["later update", "2026-01-01T00:00:00.000Z", "2026-01-01T00:00:00.001Z", true],
    ["missing update", "2026-01-01T00:00:00.000Z", "", false],
  ])("%s", (_name, created, updated, edited) => {
    expect(isEdited({ created_at: created, updated_at: updated })).toBe(edited);
  });
});

describe("dates in US English", () => {
  it("shows the short month, day and year, and the time with two-digit minutes", () => {
    const iso = new Date(2026, 2, 4, 9, 5).toISOString();
    expect(postDate(iso)).toBe("Mar 4, 2026");
    expect(postDateTime(iso)).toBe("Mar 4, 2026, 9:05 AM");
  });
  it.each(["", "not a date"])("an unreadable time %j shows nothing", (iso) => {
    expect(postDate(iso)).toBe("");
    expect(postDateTime(iso)).toBe("");
  });
});

describe("canSubmitPost", () => {
  it.each([
    ["Title", "<p>x</p>", true],
    ["   ", "<p>x</p>", false],
    ["Title", "", false],
    ["Title", "  \n ", false],
    ["", "", false],
  ])("title %j and content %j: %s", (title, content, ok) => {
    expect(canSubmitPost(title, content)).toBe(ok);
  });
});

describe("shownCommenters", () => {
  const four = [
    { id: "a", first_name: "A", last_name: "" },
    { id: "b", first_name: "B", last_name: "" },
    { id: "c", first_name: "C", last_name: "" },
    { id: "d", first_name: "D", last_name: "" },
  ];
  it.each([
    ["no count", { recent_commenters: four }, []],
    ["a count of 0", { comment_count: 0, recent_commenters: four }, []],
    ["comments but no commenters listed", { comment_count: 2 }, []],
    ["up to three, in the service's order", { comment_count: 9, recent_commenters: four }, ["a", "b", "c"]],
  ])("%s", (_name, post, ids) => {
    expect(shownCommenters(post).map((c) => c.id)).toEqual(ids);
  });
});

describe("withComments", () => {
  it.each([
    ["no comments", [], 0, []],
    ["distinct authors, latest first, at most three", [comment("5", "m"), comment("4", "f"), comment("3", "m"), comment("2", "t"), comment("1", "o")], 5, ["m", "f", "t"]],
  ])("%s", (_name, comments, count, ids) => {
    const post = withComments(POST, comments);
    expect(post.comment_count).toBe(count);
    expect(post.recent_commenters?.map((c) => c.id)).toEqual(ids);
    expect(post.title).toBe(POST.title);
  });
});

describe("reading the service's records", () => {
  it("reads a full post and drops malformed commenters", () => {
    const post = readPost({
      ...POST,
      id: 7,
      comment_count: 2,
      recent_commenters: [{ id: "u2", first_name: "Sam", last_name: "Lee" }, { first_name: "no id" }, "junk"],
    });
    expect(post).toEqual({ ...POST, id: "7", comment_count: 2, recent_commenters: [{ id: "u2", first_name: "Sam", last_name: "Lee" }] });
  });

  it.each([
    ["not a record", "x"],
    ["no id", { title: "T" }],
    ["an empty id", { id: "" }],
  ])("refuses a post with %s", (_name, value) => {
    expect(readPost(value)).toBeNull();
  });

  it("keeps an absent count absent and texts of the wrong type empty", () => {
    const post = readPost({ id: "p", title: 5, comment_count: "3" });
    expect(post).not.toBeNull();
    expect(post?.title).toBe("");
    expect(post && "comment_count" in post).toBe(false);
  });

  it.each([
    ["missing", undefined, 0],
    ["not a list", { a: 1 }, 0],
    ["two good and one bad", [{ id: "c1" }, null, { id: "c2" }], 2],
  ])("a comment list %s gives %s comments", (_name, value, count) => {
    expect(readList(value, readComment)).toHaveLength(count);
  });
});
