/**
 * What the update banner shows and when: a small state machine over the update
 * state's `isChecking` and `updateAvailable` and the banner's own dismissed
 * flag, with the fade timings. Process-wide like the update state; the view
 * only renders it.
 */
import { createStore, type StoreApi } from "zustand/vanilla";
import type { UpdateController } from "./update-state";

export type BannerDisplay = "hidden" | "checking" | "upToDate" | "notConfigured" | "updateAvailable";

export interface BannerState {
  display: BannerDisplay;
  /** Drives the fade and slide; the content stays until `display` is "hidden". */
  visible: boolean;
  dismissed: boolean;
}

/** Length of the fade and slide in and out. */
export const BANNER_TRANSITION_MS = 300;
/** How long "You're up to date!" (or "Updates are not configured") stays before it fades. */
export const UP_TO_DATE_MS = 2500;

export interface BannerMachine {
  store: StoreApi<BannerState>;
  /** Starts a check; starting a check clears dismissed. */
  startCheck(): void;
  /** The close button of "Checking for updates...". */
  closeChecking(): void;
  /** The close button while downloading. */
  closeDownload(): void;
  /** The close button of an offered update. */
  closeUpdate(): void;
}

export function createBannerMachine(update: UpdateController): BannerMachine {
  const store = createStore<BannerState>(() => ({ display: "hidden", visible: false, dismissed: false }));
  let wasChecking = false;
  let timers: ReturnType<typeof setTimeout>[] = [];
  let frame: number | undefined;

  const cancelPending = () => {
    timers.forEach(clearTimeout);
    timers = [];
    if (frame !== undefined) cancelAnimationFrame(frame);
    frame = undefined;
  };
  const later = (ms: number, action: () => void) => timers.push(setTimeout(action, ms));
  const hide = () => {
    store.setState({ visible: false });
    later(BANNER_TRANSITION_MS, () => store.setState({ display: "hidden" }));
  };

  // Runs whenever isChecking, updateAvailable or dismissed change.
  const evaluate = () => {
    cancelPending();
    const { isChecking, updateAvailable, notConfigured } = update.store.getState();
    if (store.getState().dismissed) {
      hide();
    } else if (isChecking) {
      store.setState({ display: "checking" });
      frame = requestAnimationFrame(() => {
        frame = undefined;
        store.setState({ visible: true });
      });
      wasChecking = true;
    } else if (wasChecking && !updateAvailable) {
      // A build without an update key says so instead of "You're up to date!".
      store.setState({ display: notConfigured ? "notConfigured" : "upToDate", visible: true });
      wasChecking = false;
      later(UP_TO_DATE_MS, hide);
    } else if (updateAvailable) {
      store.setState({ display: "updateAvailable", visible: true });
      wasChecking = false;
    } else {
      hide();
      wasChecking = false;
    }
  };

  update.store.subscribe((state, previous) => {
    if (state.isChecking !== previous.isChecking || state.updateAvailable !== previous.updateAvailable) {
      evaluate();
    }
  });

  const setDismissed = (dismissed: boolean) => {
    if (store.getState().dismissed === dismissed) return;
    store.setState({ dismissed });
    evaluate();
  };

  return {
    store,
    startCheck() {
      setDismissed(false);
      void update.checkForUpdate();
    },
    // Dismissed is set before the update state changes, so the banner goes
    // straight to hiding instead of passing through "You're up to date!".
    closeChecking() {
      setDismissed(true);
      update.cancelCheck();
    },
    closeDownload() {
      setDismissed(true);
      update.cancelDownload();
    },
    closeUpdate() {
      setDismissed(true);
      update.dismiss();
    },
  };
}
