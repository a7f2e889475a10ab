/** Whether the quick switcher is open. */
import { createStore } from "zustand/vanilla";

export const quickSwitcherStore = createStore<{ open: boolean }>()(() => ({ open: false }));

export const openQuickSwitcher = () => quickSwitcherStore.setState({ open: true });
export const closeQuickSwitcher = () => quickSwitcherStore.setState({ open: false });
export const toggleQuickSwitcher = () => quickSwitcherStore.setState((state) => ({ open: !state.open }));
