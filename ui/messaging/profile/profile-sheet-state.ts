/**
 * Which person's profile sheet is open. Any view opens it with
 * `openProfile(userId)`; the sheet mounted in the workspace shell shows it.
 */
import { createStore } from "zustand/vanilla";

export interface ProfileSheetState {
  userId: string | null;
}

export const profileSheetStore = createStore<ProfileSheetState>()(() => ({ userId: null }));

/** Opens the overlay profile sheet about `userId` (a blank id is ignored). */
export function openProfile(userId: string): void {
  const id = userId.trim();
  if (id) profileSheetStore.setState({ userId: id });
}

export function closeProfile(): void {
  profileSheetStore.setState({ userId: null });
}
