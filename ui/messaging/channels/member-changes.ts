/**
 * A counter per channel that moves whenever someone joins or leaves it, so an
 * open details panel reloads its member list. The workspace loader's
 * real-time wiring moves it; the panel reads it.
 */
import { createStore } from "zustand/vanilla";

export const memberChangesStore = createStore<{ revisions: Readonly<Record<string, number>> }>()(() => ({ revisions: {} }));

export function channelMembersChanged(channelId: string): void {
  const { revisions } = memberChangesStore.getState();
  memberChangesStore.setState({ revisions: { ...revisions, [channelId]: (revisions[channelId] ?? 0) + 1 } });
}
