export { QuickSwitcher } from "./quick-switcher";
export { openQuickSwitcher, closeQuickSwitcher } from "./quick-switcher-state";
