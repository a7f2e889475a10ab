/** The sidebar's window-wide keys. */

export type SidebarKeyAction = "toggle-sidebar" | "previous-channel" | "next-channel" | "previous-unread" | "next-unread";

type KeyInput = Pick<KeyboardEvent, "key" | "ctrlKey" | "metaKey" | "altKey" | "shiftKey">;

/** Cmd+B or Ctrl+B toggles the sidebar; Alt+Up/Down moves between channels, with Shift between unread ones. */
export function sidebarKeyAction(event: KeyInput): SidebarKeyAction | null {
  if ((event.ctrlKey || event.metaKey) && !event.altKey && !event.shiftKey && event.key.toLowerCase() === "b") return "toggle-sidebar";
  if (!event.altKey || event.ctrlKey || event.metaKey) return null;
  if (event.key === "ArrowUp") return event.shiftKey ? "previous-unread" : "previous-channel";
  if (event.key === "ArrowDown") return event.shiftKey ? "next-unread" : "next-channel";
  return null;
}

/** Below this width the sidebar is a sheet and the compact rail sits inside it. */
export const NARROW_WIDTH = 768;

export const isNarrow = (width: number) => width < NARROW_WIDTH;
