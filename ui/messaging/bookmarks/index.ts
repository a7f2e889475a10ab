export { BookmarksButton } from "./bookmarks-button";
export { applyBookmarkFrame, bookmarksStore } from "./bookmarks-store";
