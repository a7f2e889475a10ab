/**
 * Views whose code loads on first use: `lazyView` wraps a loader into a
 * component with a `preload` that starts (or joins) the same load, and
 * `LazyBoundary` shows a loading state while the code arrives and, when it
 * cannot be loaded, an error with a reload action instead of an empty window.
 */
import { Component, lazy, Suspense, type ComponentType, type ErrorInfo, type ReactNode } from "react";
import { RotateCw } from "lucide-react";
import { Button } from "../components/button";
import { LoadingState, StatePage } from "../components/states";
import { isChunkLoadError } from "./chunk-load-error";

export type LazyView<P extends object> = ComponentType<P> & {
  /** Starts loading the view's code (once); resolves with the view. */
  preload: () => Promise<ComponentType<P>>;
  /** Starts loading in the background; a failure shows when the view is used. */
  prefetch: () => void;
};

export function lazyView<P extends object>(load: () => Promise<ComponentType<P>>): LazyView<P> {
  let loaded: ComponentType<P> | undefined;
  let pending: Promise<ComponentType<P>> | undefined;
  const preload = () =>
    (pending ??= load().then((View) => {
      loaded = View;
      return View;
    }));
  const Lazy = lazy(async () => ({ default: await preload() }));
  function LazyLoadedView(props: P) {
    // Once the code is here, render the view itself: no suspension, no fallback.
    const View: ComponentType<P> = loaded ?? (Lazy as ComponentType<P>);
    return <View {...props} />;
  }
  return Object.assign(LazyLoadedView, {
    preload,
    prefetch: () => {
      preload().catch(() => undefined);
    },
  });
}

/** The placeholder of a view whose code is still loading. */
export function ViewLoading() {
  return (
    <div className="flex h-full min-h-0 w-full flex-1" data-testid="view-loading">
      <LoadingState label="Loading..." />
    </div>
  );
}

/** Reloads the page: the way out of code that can no longer be loaded. */
export function reloadPage(): void {
  window.location.reload();
}

/** Shown when the code of a view could not be loaded. */
export function ChunkLoadFailure({ onReload = reloadPage }: { onReload?: () => void }) {
  return (
    <div className="flex h-full min-h-0 w-full flex-1" data-testid="chunk-load-failure">
      <StatePage
        tone="error"
        title="This part of Orbisk could not be loaded"
        description="Orbisk may have been updated while it was open. Reload to continue with the current version."
        actions={
          <Button onClick={onReload}>
            <RotateCw />
            Reload
          </Button>
        }
      />
    </div>
  );
}

interface BoundaryProps {
  children: ReactNode;
  fallback?: ReactNode;
  onReload?: () => void;
}

/**
 * Suspense for lazily loaded views, with the failure of their loading caught.
 * Any other error passes on to the boundary above, as if this one were not there.
 */
export class LazyBoundary extends Component<BoundaryProps, { error: unknown }> {
  override state: { error: unknown } = { error: null };

  static getDerivedStateFromError(error: unknown) {
    return { error };
  }

  override componentDidCatch(error: unknown, info: ErrorInfo) {
    if (isChunkLoadError(error)) console.error("[Shell] A part of the interface could not be loaded.", error, info.componentStack);
  }

  override render() {
    const { error } = this.state;
    if (error !== null) {
      if (isChunkLoadError(error)) return <ChunkLoadFailure onReload={this.props.onReload} />;
      throw error;
    }
    return <Suspense fallback={this.props.fallback ?? <ViewLoading />}>{this.props.children}</Suspense>;
  }
}
