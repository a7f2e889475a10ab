export { ReactionChips, reactionTitle } from "./reaction-chips";
export { reactionController, ReactionController } from "./reaction-controller";
export { ReactionPicker } from "./reaction-picker";
export { ReactionToolbar } from "./reaction-toolbar";
export { rowReactionHandlers, type RowReactionHandlers } from "./row-handlers";
export { layoutSelector, NO_MESSAGES } from "./layout-list";
export { batchReactionEvents } from "./reaction-batching";
