/**
 * Dialogs the sign-in page may open but seldom does. Their code (the dialog
 * toolkit: focus trap, scroll lock, portal) is not part of the first chunk: it
 * loads once the page has painted, or at once when one of them opens first.
 * Until it first opens such a dialog renders nothing, just as a closed dialog
 * does; from then on it stays mounted, so closing it animates as usual.
 */
import { useEffect, useState, type ComponentType } from "react";
import { afterFirstPaint } from "../../app/after-paint";
import { LazyBoundary, lazyView } from "../../app/lazy-view";

export function deferredDialog<P extends { open: boolean }>(load: () => Promise<ComponentType<P>>): ComponentType<P> {
  const View = lazyView(load);
  function DeferredDialog(props: P) {
    const [opened, setOpened] = useState(props.open);
    if (props.open && !opened) setOpened(true);
    useEffect(() => afterFirstPaint(View.prefetch), []);
    if (!opened) return null;
    return (
      <LazyBoundary fallback={null}>
        <View {...props} />
      </LazyBoundary>
    );
  }
  return DeferredDialog;
}
