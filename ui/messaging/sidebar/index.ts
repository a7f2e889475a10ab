/**
 * The workspace sidebar. The shell renders `WorkspaceSidebar` in its sidebar
 * slot; views show an "Open sidebar" button on narrow windows that calls
 * `openSidebar()`, and can read `useNarrowWindow()` to decide when.
 */
export { WorkspaceSidebar } from "./workspace-sidebar";
export { openSidebar, toggleSidebar, sidebarLayoutStore } from "./sidebar-layout";
export { useNarrowWindow } from "./use-narrow-window";
