/**
 * A short notice about the workspace list, shown by the rail: e.g. a switch to
 * a workspace the user no longer belongs to. One text at a time.
 */
import { createStore } from "zustand/vanilla";

export interface WorkspaceNotice {
  text: string | null;
}

export const workspaceNotice = createStore<WorkspaceNotice>()(() => ({ text: null }));

export function showWorkspaceNotice(text: string): void {
  workspaceNotice.setState({ text });
}

export function dismissWorkspaceNotice(): void {
  workspaceNotice.setState({ text: null });
}

/** The text for a workspace the service says the user is no longer a member of. */
export function lostAccessText(name: string | null): string {
  const which = name ? `"${name}"` : "that workspace";
  return `You no longer have access to ${which}. It was removed from your workspaces.`;
}
