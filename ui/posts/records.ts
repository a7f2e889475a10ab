/**
 * Posts and their comments as the workspace API sends them (snake_case wire
 * names), the readers that check an answer at the boundary, and the pure
 * rules the posts screens show: initials, names, dates, the excerpt, the
 * edited mark and what the create and edit dialogs accept.
 */
import { idText, isRecord } from "../shared/values";

export interface PostCommenter {
  id: string;
  first_name: string;
  last_name: string;
}

export interface Post {
  id: string;
  title: string;
  /** Rich text as HTML from the post editor. */
  content: string;
  author_id: string;
  author_first_name: string;
  author_last_name: string;
  /** ISO 8601; the post counts as edited when it differs from `updated_at`. */
  created_at: string;
  updated_at: string;
  comment_count?: number;
  recent_commenters?: PostCommenter[];
}

export interface PostComment {
  id: string;
  /** Plain text. */
  content: string;
  author_id: string;
  author_first_name: string;
  author_last_name: string;
  created_at: string;
  updated_at: string;
}

function text(value: unknown): string {
  return typeof value === "string" ? value : "";
}

function readCommenter(value: unknown): PostCommenter | null {
  if (!isRecord(value)) return null;
  const id = idText(value.id);
  if (id === null) return null;
  return { id, first_name: text(value.first_name), last_name: text(value.last_name) };
}

/** A post record, or null when the value has no id. */
export function readPost(value: unknown): Post | null {
  if (!isRecord(value)) return null;
  const id = idText(value.id);
  if (id === null) return null;
  const post: Post = {
    id,
    title: text(value.title),
    content: text(value.content),
    author_id: idText(value.author_id) ?? "",
    author_first_name: text(value.author_first_name),
    author_last_name: text(value.author_last_name),
    created_at: text(value.created_at),
    updated_at: text(value.updated_at),
  };
  if (typeof value.comment_count === "number" && Number.isFinite(value.comment_count)) {
    post.comment_count = value.comment_count;
  }
  if (Array.isArray(value.recent_commenters)) {
    post.recent_commenters = value.recent_commenters.flatMap((entry) => readCommenter(entry) ?? []);
  }
  return post;
}

/** A comment record, or null when the value has no id. */
export function readComment(value: unknown): PostComment | null {
  if (!isRecord(value)) return null;
  const id = idText(value.id);
  if (id === null) return null;
  return {
    id,
    content: text(value.content),
    author_id: idText(value.author_id) ?? "",
    author_first_name: text(value.author_first_name),
    author_last_name: text(value.author_last_name),
    created_at: text(value.created_at),
    updated_at: text(value.updated_at),
  };
}

/** Every readable record of a list; a missing list means none. */
export function readList<T>(value: unknown, read: (entry: unknown) => T | null): T[] {
  return Array.isArray(value) ? value.flatMap((entry) => read(entry) ?? []) : [];
}

function firstLetter(name: string): string {
  return [...name.trim()][0] ?? "";
}

/** The first letters of the first and the last name, upper-cased; "U" when both are missing. */
export function personInitials(firstName: string, lastName: string): string {
  const initials = (firstLetter(firstName) + firstLetter(lastName)).toUpperCase();
  return initials === "" ? "U" : initials;
}

/** The name shown beside a post or a comment. */
export function personName(firstName: string, lastName: string): string {
  const name = `${firstName.trim()} ${lastName.trim()}`.trim();
  return name === "" ? "Unknown user" : name;
}

/** A post or comment counts as edited when its two times differ. */
export function isEdited(record: { created_at: string; updated_at: string }): boolean {
  return record.updated_at !== "" && record.created_at !== "" && record.updated_at !== record.created_at;
}

function validDate(iso: string): Date | null {
  if (iso === "") return null;
  const date = new Date(iso);
  return Number.isNaN(date.getTime()) ? null : date;
}

/** "Mar 4, 2026": the card's date. */
export function postDate(iso: string): string {
  const date = validDate(iso);
  return date ? date.toLocaleDateString("en-US", { month: "short", day: "numeric", year: "numeric" }) : "";
}

/** "Mar 4, 2026, 9:05 AM": the date and time of an open post and of comments. */
export function postDateTime(iso: string): string {
  const date = validDate(iso);
  return date
    ? date.toLocaleString("en-US", { month: "short", day: "numeric", year: "numeric", hour: "numeric", minute: "2-digit" })
    : "";
}

export const EXCERPT_LENGTH = 150;

/**
 * The card's excerpt: the content without its markup (block ends become
 * spaces, so paragraphs do not run together), cut to 150 characters
 * followed by "..." when longer. Parsing uses an inert document, which
 * never runs scripts or loads images.
 */
export function postExcerpt(html: string): string {
  const spaced = html.replace(/<\/(p|h[1-6]|li|pre|blockquote|div)\s*>|<br\s*\/?>/gi, "$& ");
  const plain = (new DOMParser().parseFromString(spaced, "text/html").body.textContent ?? "").replace(/\s+/g, " ").trim();
  const characters = [...plain];
  return characters.length > EXCERPT_LENGTH ? `${characters.slice(0, EXCERPT_LENGTH).join("")}...` : plain;
}

/** The create and edit dialogs submit only with a title and content that are not blank. */
export function canSubmitPost(title: string, content: string): boolean {
  return title.trim() !== "" && content.trim() !== "";
}

/** Up to three recent commenters to show on a card; none when the post has no comments. */
export function shownCommenters(post: Pick<Post, "comment_count" | "recent_commenters">): PostCommenter[] {
  if (!post.comment_count || post.comment_count <= 0) return [];
  return (post.recent_commenters ?? []).slice(0, 3);
}

/**
 * The post as the list should show it after its screen loaded `comments`
 * (newest first): their count and their distinct authors, the latest first.
 */
export function withComments(post: Post, comments: readonly PostComment[]): Post {
  const commenters: PostCommenter[] = [];
  for (const comment of comments) {
    if (commenters.length === 3) break;
    if (commenters.some((entry) => entry.id === comment.author_id)) continue;
    commenters.push({ id: comment.author_id, first_name: comment.author_first_name, last_name: comment.author_last_name });
  }
  return { ...post, comment_count: comments.length, recent_commenters: commenters };
}
