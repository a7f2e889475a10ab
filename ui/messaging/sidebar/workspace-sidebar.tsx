import { useEffect } from "react";
import { Dialog as DialogPrimitive } from "radix-ui";
import { useStore } from "zustand";
import { QuickSwitcher } from "../../app/quick-switcher";
import { useSidebarData } from "../../app/sidebar-data";
import { workspaceInitials, workspaceTileColour } from "../../accounts/workspaces/workspace-tiles";
import { cn } from "../../components/cn";
import { ProfileSheetHost } from "../profile";
import { adjacentChannel, adjacentUnread, totalUnread, windowTitle } from "../unread/unread-model";
import { useWindowFocus } from "../unread/use-window-focus";
import { SidebarContent } from "./sidebar-content";
import { sidebarKeyAction } from "./sidebar-keys";
import { closeSidebarSheet, sidebarLayoutStore, toggleSidebar } from "./sidebar-layout";
import { sidebarOrder } from "./sidebar-model";
import { useNarrowWindow } from "./use-narrow-window";

/** "(3) Orbisk" while anything is unread; the open channel counts too while the window is in the background. */
function useUnreadTitle(): void {
  const data = useSidebarData();
  const focused = useWindowFocus();
  const total = totalUnread([...data.channels, ...data.directMessages], focused ? data.selectedChannelId : null);
  useEffect(() => {
    document.title = windowTitle(total);
  }, [total]);
}

/** Cmd/Ctrl+B, Alt+Up/Down and Alt+Shift+Up/Down anywhere in the window. */
function useSidebarKeys(narrow: boolean): void {
  const data = useSidebarData();
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const action = sidebarKeyAction(event);
      if (!action) return;
      event.preventDefault();
      if (action === "toggle-sidebar") {
        toggleSidebar(narrow);
        return;
      }
      const all = [...data.channels, ...data.directMessages];
      const direction = action === "previous-channel" || action === "previous-unread" ? "previous" : "next";
      const target =
        action === "previous-channel" || action === "next-channel"
          ? adjacentChannel(sidebarOrder(data.channels, data.directMessages), data.selectedChannelId, direction)
          : adjacentUnread(all, data.selectedChannelId, direction);
      if (target) data.navigate({ kind: "channel", channelId: target });
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [data, narrow]);
}

/** The workspace tiles at the sheet's left edge on narrow windows, where the full rail is hidden. */
function CompactRail({ onPicked }: { onPicked: () => void }) {
  const data = useSidebarData();
  return (
    <nav aria-label="Workspaces" className="flex w-14 shrink-0 flex-col items-center gap-2 border-r border-border bg-surface py-3">
      {data.workspaces.map((workspace, index) => {
        const colour = workspaceTileColour(index, workspace.id, workspace.name);
        const current = workspace.id === data.workspaceId;
        return (
          <button
            key={workspace.id}
            type="button"
            aria-label={`Switch to ${workspace.name}`}
            aria-current={current ? "true" : undefined}
            onClick={() => {
              onPicked();
              void data.switchWorkspace(workspace.id);
            }}
            className={cn("flex size-9 items-center justify-center rounded-lg text-xs font-semibold", current && "ring-2 ring-inset ring-ink")}
            style={{ background: colour.background, color: colour.text }}
          >
            {workspaceInitials(workspace.name)}
          </button>
        );
      })}
    </nav>
  );
}

/** The workspace sidebar: a 280 px column on wide windows, a sheet from the left on narrow ones. */
export function WorkspaceSidebar() {
  const narrow = useNarrowWindow();
  const { open, sheetOpen } = useStore(sidebarLayoutStore);
  const data = useSidebarData();
  useUnreadTitle();
  useSidebarKeys(narrow);

  return (
    <>
      {narrow ? (
        <DialogPrimitive.Root open={sheetOpen} onOpenChange={(next) => (next ? undefined : closeSidebarSheet())}>
          <DialogPrimitive.Portal>
            <DialogPrimitive.Overlay className="fixed inset-0 z-40 bg-overlay animate-fade-in" />
            <DialogPrimitive.Content
              aria-describedby={undefined}
              data-testid="sidebar-sheet"
              className="fixed inset-y-0 left-0 z-40 flex w-[calc(18rem+3.5rem)] max-w-[100vw] border-r border-border bg-surface shadow-pop animate-slide-in-left focus:outline-none"
            >
              <DialogPrimitive.Title className="sr-only">{data.workspaceName}</DialogPrimitive.Title>
              <CompactRail onPicked={closeSidebarSheet} />
              <div className="min-w-0 flex-1">
                <SidebarContent onNavigate={closeSidebarSheet} />
              </div>
            </DialogPrimitive.Content>
          </DialogPrimitive.Portal>
        </DialogPrimitive.Root>
      ) : (
        open && (
          <aside aria-label="Sidebar" data-testid="sidebar" className="flex w-[280px] shrink-0 flex-col border-r border-border bg-surface">
            <SidebarContent />
          </aside>
        )
      )}
      <QuickSwitcher />
      <ProfileSheetHost token={data.token} currentUserId={data.currentUserId} onStartDirectMessage={(id) => void data.createDirectMessage(id)} />
    </>
  );
}
