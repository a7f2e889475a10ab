import { RouterProvider } from "@tanstack/react-router";
import type { AppRouter } from "./router";
import { UpdateBannerSlot } from "./update-banner-slot";

/** The interface's root: a container filling the window, the update banner above the router. */
export function App({ router }: { router: AppRouter }) {
  return (
    <div className="flex h-full w-full flex-col overflow-hidden bg-background text-foreground">
      <UpdateBannerSlot />
      <div className="min-h-0 flex-1">
        <RouterProvider router={router} />
      </div>
    </div>
  );
}
