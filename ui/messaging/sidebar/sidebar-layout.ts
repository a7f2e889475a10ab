/**
 * The sidebar's open state: open or closed on wide windows (open at first),
 * and open-as-sheet on narrow ones. Views open the sheet from their
 * "Open sidebar" button with `openSidebar()`.
 */
import { createStore } from "zustand/vanilla";

export interface SidebarLayoutState {
  open: boolean;
  sheetOpen: boolean;
}

export const sidebarLayoutStore = createStore<SidebarLayoutState>()(() => ({ open: true, sheetOpen: false }));

/** Cmd/Ctrl+B: the wide sidebar or the narrow window's sheet, whichever applies. */
export function toggleSidebar(narrow: boolean): void {
  sidebarLayoutStore.setState((state) => (narrow ? { sheetOpen: !state.sheetOpen } : { open: !state.open }));
}

/** Shows the sidebar; on narrow windows it slides in as a sheet. */
export function openSidebar(): void {
  sidebarLayoutStore.setState({ open: true, sheetOpen: true });
}

export function closeSidebarSheet(): void {
  sidebarLayoutStore.setState({ sheetOpen: false });
}
