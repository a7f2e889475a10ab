/**
 * The interface's update state: one per process, driven by the update banner.
 * Checks the host's updater, downloads and installs an offered version and
 * relaunches into it. Outside the desktop host nothing here runs.
 */
import { createStore, type StoreApi } from "zustand/vanilla";
import { isDesktopHost } from "../host";
import type { DownloadEvent, Update } from "../plugins/updater";

export interface UpdateInfo {
  version: string;
  date: string | undefined;
  body: string | undefined;
}

export interface UpdateState {
  updateAvailable: boolean;
  updateInfo: UpdateInfo | null;
  isChecking: boolean;
  isDownloading: boolean;
  /** 0 to 100. */
  downloadProgress: number;
  error: string | null;
  /** The host was built without a key to verify updates with: no update can ever be offered. */
  notConfigured: boolean;
}

export interface UpdateActions {
  checkForUpdate(): Promise<void>;
  downloadAndInstall(): Promise<void>;
  dismiss(): void;
  cancelCheck(): void;
  cancelDownload(): void;
}

/** The edges of the world the update flow needs; the defaults load the real wrappers. */
export interface UpdateDeps {
  isDesktopHost: () => boolean;
  loadUpdater: () => Promise<{ check: () => Promise<Update | null> }>;
  relaunch: () => Promise<void>;
}

export const initialUpdateState: UpdateState = {
  updateAvailable: false,
  updateInfo: null,
  isChecking: false,
  isDownloading: false,
  downloadProgress: 0,
  error: null,
  notConfigured: false,
};

/** How the host's updater begins its refusal when the build has no update key. */
export const UPDATES_NOT_CONFIGURED = "updates are not configured";

const defaultDeps: UpdateDeps = {
  isDesktopHost,
  loadUpdater: () => import("../plugins/updater"),
  relaunch: async () => {
    const { relaunch } = await import("../relaunch");
    await relaunch();
  },
};

/** The text of a failure: an Error's message, or a rejection text as it is. */
function messageOf(error: unknown): string | undefined {
  if (error instanceof Error) return error.message || undefined;
  if (typeof error === "string") return error || undefined;
  if (error && typeof error === "object" && "message" in error && typeof error.message === "string") {
    return error.message || undefined;
  }
  return undefined;
}

/** An object's own text form, when it has a meaningful one. */
function textForm(error: unknown): string | undefined {
  if (error === null || error === undefined) return undefined;
  const text = String(error);
  return text && text !== "[object Object]" ? text : undefined;
}

export interface UpdateController extends UpdateActions {
  store: StoreApi<UpdateState>;
}

export function createUpdateController(deps: UpdateDeps = defaultDeps): UpdateController {
  const store = createStore<UpdateState>(() => ({ ...initialUpdateState }));
  let handle: Update | null = null;
  let cancelled = false;
  const set = (patch: Partial<UpdateState>) => store.setState(patch);

  async function checkForUpdate(): Promise<void> {
    if (!deps.isDesktopHost()) return;
    cancelled = false;
    set({ isChecking: true, error: null });
    try {
      const updater = await deps.loadUpdater();
      if (cancelled) {
        console.log("[useAppUpdate] Check cancelled before API call");
        return;
      }
      const update = await updater.check();
      if (cancelled) {
        console.log("[useAppUpdate] Check cancelled after API call");
        return;
      }
      if (update) {
        console.log("[useAppUpdate] Update available:", update.version);
        handle = update;
        set({
          updateAvailable: true,
          updateInfo: { version: update.version, date: update.date, body: update.body },
        });
      } else {
        console.log("[useAppUpdate] No update available");
        set({ updateAvailable: false, updateInfo: null });
      }
    } catch (error) {
      if (cancelled) {
        console.log("[useAppUpdate] Check cancelled, ignoring error");
        return;
      }
      const message = messageOf(error);
      if (message?.startsWith(UPDATES_NOT_CONFIGURED)) {
        console.log("[useAppUpdate] Updates are not configured for this build:", message);
        set({ error: message, notConfigured: true, updateAvailable: false, updateInfo: null });
        return;
      }
      console.error("[useAppUpdate] Failed to check for updates:", error);
      set({ error: message ?? "Failed to check for updates" });
    } finally {
      if (!cancelled) set({ isChecking: false });
    }
  }

  async function downloadAndInstall(): Promise<void> {
    const update = handle;
    if (!update) {
      console.log("[useAppUpdate] No update handle available");
      return;
    }
    cancelled = false;
    set({ isDownloading: true, downloadProgress: 0, error: null });
    let total = 0;
    let received = 0;
    const onEvent = (event: DownloadEvent) => {
      if (cancelled) return;
      switch (event.event) {
        case "Started":
          total = event.data.contentLength ?? 0;
          console.log("[useAppUpdate] Download started, total:", total);
          break;
        case "Progress": {
          received += event.data.chunkLength ?? 0;
          const progress = total > 0 ? Math.min((received / total) * 100, 100) : 0;
          set({ downloadProgress: progress });
          console.log(`[useAppUpdate] Download progress: ${progress.toFixed(1)}%`);
          break;
        }
        case "Finished":
          set({ downloadProgress: 100 });
          console.log("[useAppUpdate] Download finished");
          break;
      }
    };
    try {
      await update.downloadAndInstall(onEvent);
      if (cancelled) return;
      console.log("[useAppUpdate] Download complete, relaunching...");
      await deps.relaunch();
    } catch (error) {
      if (cancelled) return;
      console.error("[useAppUpdate] Failed to download/install update:", error);
      const details = error instanceof Error ? error : undefined;
      console.error("[useAppUpdate] Error details:", {
        message: messageOf(error),
        name: details?.name,
        stack: details?.stack,
        cause: details?.cause,
        text: textForm(error),
        keys: error && typeof error === "object" ? Object.keys(error) : [],
      });
      set({
        error: messageOf(error) ?? textForm(error) ?? "Failed to install update",
        isDownloading: false,
      });
    }
  }

  function dismiss(): void {
    handle = null;
    set({ updateAvailable: false, updateInfo: null });
  }

  function cancelCheck(): void {
    cancelled = true;
    set({ isChecking: false, error: null });
    console.log("[useAppUpdate] Check cancelled by user");
  }

  function cancelDownload(): void {
    cancelled = true;
    set({ isDownloading: false, downloadProgress: 0, error: null });
    console.log("[useAppUpdate] Download cancelled by user");
  }

  return { store, checkForUpdate, downloadAndInstall, dismiss, cancelCheck, cancelDownload };
}

/** Delay of the automatic check after the banner first appears. */
export const AUTOMATIC_CHECK_DELAY_MS = 3000;

let alreadyChecked = false;

/**
 * Schedules the one automatic check of this process: only inside the desktop
 * host and only once. The timer is deliberately not cleared when the banner
 * unmounts, so a remount (as in React's development double mount) cannot lose
 * the check.
 */
export function scheduleAutomaticCheck(run: () => void, inDesktopHost: boolean = isDesktopHost()): void {
  if (!inDesktopHost) {
    console.log("[useAppUpdate] Not running inside the desktop host, skipping update check");
    return;
  }
  if (alreadyChecked) return;
  alreadyChecked = true;
  setTimeout(run, AUTOMATIC_CHECK_DELAY_MS);
}

/** The process-wide update state. */
export const appUpdate: UpdateController = createUpdateController();
