import { useStore } from "zustand";
import { appUpdate, type UpdateActions, type UpdateController, type UpdateState } from "./update-state";

/** The process-wide update state and its operations, for React views. */
export function useAppUpdate(controller: UpdateController = appUpdate): UpdateState & UpdateActions {
  const state = useStore(controller.store);
  return {
    ...state,
    checkForUpdate: controller.checkForUpdate,
    downloadAndInstall: controller.downloadAndInstall,
    dismiss: controller.dismiss,
    cancelCheck: controller.cancelCheck,
    cancelDownload: controller.cancelDownload,
  };
}
