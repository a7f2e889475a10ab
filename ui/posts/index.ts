/**
 * Posts: the Posts tab the home view shows, and the loader of its list (which
 * the home view also reads for the tab's count).
 */
export { PostsTab, usePostsList, type PostsList } from "./posts-tab";
export type { Post, PostComment } from "./records";
