/**
 * The process-wide `FilesStore`. Nothing resets its filters; a session that
 * ends empties its list, so the next user never sees the last one's files.
 */
import { useStore } from "zustand";
import { channelStore } from "../messaging/store";
import { fetchFilesPage } from "./files-api";
import { createFilesStore, type FilesActions, type FilesState } from "./files-store";

export const filesStore = createFilesStore(fetchFilesPage);

channelStore.subscribe((state, previous) => {
  if (state.currentUserId === null && previous.currentUserId !== null) filesStore.getState().clear();
});

export function useFilesStore<T>(select: (state: FilesState & FilesActions) => T): T {
  return useStore(filesStore, select);
}
