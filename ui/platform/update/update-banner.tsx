/**
 * The update banner: a small card at the top-right corner of the window that
 * shows the automatic update check, "You're up to date!", or an offered
 * version with "Install & Restart" and the download's progress. It lives for
 * the whole process, above the router, and only acts inside the desktop host.
 */
import { useEffect } from "react";
import { useStore } from "zustand";
import { CircleCheck, Download, Info, X } from "lucide-react";
import { Button } from "../../components/button";
import { cn } from "../../components/cn";
import { Spinner } from "../../components/spinner";
import { createBannerMachine, type BannerMachine } from "./banner-state";
import { useAppUpdate } from "./use-app-update";
import { appUpdate, scheduleAutomaticCheck, type UpdateController } from "./update-state";

/** The process-wide banner state, over the process-wide update state. */
export const appUpdateBanner: BannerMachine = createBannerMachine(appUpdate);

export function UpdateBanner({
  controller = appUpdate,
  banner = appUpdateBanner,
}: {
  controller?: UpdateController;
  banner?: BannerMachine;
}) {
  const update = useAppUpdate(controller);
  const { display, visible } = useStore(banner.store);

  useEffect(() => {
    scheduleAutomaticCheck(() => banner.startCheck());
  }, [banner]);

  if (display === "hidden") return null;

  const version = update.updateInfo?.version ?? "";
  const primary = display === "updateAvailable";
  return (
    <div
      role="status"
      aria-live="polite"
      data-testid="update-banner"
      data-state={display}
      data-visible={visible}
      className={cn(
        "fixed top-4 right-4 z-50 flex max-w-sm items-center gap-3 rounded-lg border px-4 py-3 text-sm shadow-lg",
        "transition-[opacity,translate] duration-300 ease-out",
        visible ? "translate-y-0 opacity-100" : "-translate-y-2 opacity-0",
        primary
          ? "border-accent bg-accent text-accent-foreground"
          : "border-border bg-surface-raised text-foreground",
      )}
    >
      {display === "checking" && (
        <>
          <Spinner />
          <span>Checking for updates...</span>
          <CloseButton onClick={banner.closeChecking} />
        </>
      )}
      {display === "upToDate" && (
        <>
          <CircleCheck className="size-4 shrink-0 text-success" aria-hidden />
          <span>You&apos;re up to date!</span>
        </>
      )}
      {display === "notConfigured" && (
        <>
          <Info className="size-4 shrink-0 text-muted-foreground" aria-hidden />
          <span>Updates are not configured for this build</span>
        </>
      )}
      {display === "updateAvailable" && (
        <>
          <Download className="size-4 shrink-0" aria-hidden />
          {update.isDownloading ? (
            <>
              <div className="flex min-w-40 flex-col gap-1.5">
                <span>Downloading v{version}...</span>
                <div
                  role="progressbar"
                  aria-valuemin={0}
                  aria-valuemax={100}
                  aria-valuenow={Math.round(update.downloadProgress)}
                  className="h-1.5 overflow-hidden rounded-full bg-accent-foreground/25"
                >
                  <div
                    className="h-full bg-accent-foreground transition-[width] duration-150"
                    style={{ width: `${update.downloadProgress}%` }}
                  />
                </div>
              </div>
              <span className="tabular-nums">{Math.round(update.downloadProgress)}%</span>
              <CloseButton onClick={banner.closeDownload} />
            </>
          ) : (
            <>
              <div className="flex flex-col gap-1">
                <span className="font-medium">Update v{version} available</span>
                {update.error && <span className="text-xs opacity-90">{update.error}</span>}
              </div>
              {update.error ? (
                <Button size="sm" variant="outline" onClick={() => void update.downloadAndInstall()}>
                  Retry
                </Button>
              ) : (
                <>
                  <Button size="sm" variant="outline" onClick={() => void update.downloadAndInstall()}>
                    Install &amp; Restart
                  </Button>
                  <CloseButton onClick={banner.closeUpdate} />
                </>
              )}
            </>
          )}
        </>
      )}
    </div>
  );
}

function CloseButton({ onClick }: { onClick: () => void }) {
  return (
    <button
      type="button"
      aria-label="Close"
      onClick={onClick}
      className="ml-auto inline-flex size-6 shrink-0 items-center justify-center rounded-md opacity-70 hover:opacity-100 focus-visible:outline-2 focus-visible:outline-ring"
    >
      <X className="size-4" aria-hidden />
    </button>
  );
}
