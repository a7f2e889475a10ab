/**
 * The workspace shell's views whose code loads on first use, each in its own
 * chunk. Loading a feature runs its index, which puts its view into the
 * shell's slot; the shell shows a loading state until then. The channel view,
 * the sidebar, the dialogs and the call layer (which must ring at once) are
 * part of the workspace's own code instead.
 */
import type { ComponentType } from "react";
import { lazyView, type LazyView } from "./lazy-view";
import { shellViews } from "./shell-views";

export type LazySlotName = "home" | "activity" | "tasks" | "files" | "apps" | "assistant";

function slotLoader(slot: LazySlotName, load: () => Promise<unknown>): LazyView<object> {
  return lazyView(async () => {
    await load();
    const View: ComponentType | undefined = shellViews[slot];
    if (!View) throw new Error(`The "${slot}" feature loaded without putting a view into its slot.`);
    return View;
  });
}

export const lazyShellViews: Record<LazySlotName, LazyView<object>> = {
  home: slotLoader("home", () => import("../home")),
  activity: slotLoader("activity", () => import("../activity")),
  tasks: slotLoader("tasks", () => import("../boards")),
  files: slotLoader("files", () => import("../files")),
  apps: slotLoader("apps", () => import("../apps")),
  assistant: slotLoader("assistant", () => import("../assistant")),
};

/** The lazily loaded view that the address's `view` opens, if any (the same names as the main area's). */
export function lazySlotOfView(view: string | null | undefined): LazySlotName | null {
  if (view === "home" || view === "activity" || view === "tasks" || view === "files") return view;
  if (view === "apps" || view === "app") return "apps";
  return null;
}

/** Starts loading every lazily loaded view in the background, so that opening one is instant. */
export function prefetchShellViews(): void {
  for (const view of Object.values(lazyShellViews)) view.prefetch();
}
