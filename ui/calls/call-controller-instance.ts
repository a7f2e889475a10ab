/**
 * The workspace shell's `CallController`, on the chat API client, and the
 * hooks views read it with. The shell's call layer binds it to the session
 * and the real-time connection while the shell is shown.
 */
import { useSyncExternalStore } from "react";
import { chatApiClient } from "../messaging/chat-api/client";
import { CallController, type CallControllerSnapshot } from "./call-controller";

export const callController = new CallController({ api: chatApiClient });

/** The controller's state; the view redraws when it changes. */
export function useCallSnapshot(): CallControllerSnapshot {
  return useSyncExternalStore(callController.subscribe, callController.getSnapshot, callController.getSnapshot);
}
