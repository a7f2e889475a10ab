/**
 * Threads: the side panel beside the timeline, the open-thread selection,
 * the thread controller and the sink for the socket's thread frames.
 */
export { ThreadPanel } from "./thread-panel";
export { ThreadButton } from "./thread-button";
export { applyThreadFrame, closeThread, openThread, threadController, useThreadPanel } from "./thread-instance";
export type { SelectedThread } from "./thread-controller";
export type { ThreadReply } from "./thread-state";
