import "./jump-highlight.css";

export { MarkButtons } from "./pin-toggle";
export { PinsButton } from "./pins-button";
export { applyPinFrame, pinsStore } from "./pins-store";
export { useChannelMarks } from "./use-channel-marks";
export { useMessageJump } from "./use-message-jump";
export { requestMessageJump } from "./pending-jump";
export { ChannelMarksActions, useTimelineMarks } from "./timeline-marks";
