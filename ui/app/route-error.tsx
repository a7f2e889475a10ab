import { ErrorComponent, type ErrorComponentProps } from "@tanstack/react-router";
import { isChunkLoadError } from "./chunk-load-error";
import { ChunkLoadFailure } from "./lazy-view";

/** A route that failed: code that could not be loaded offers a reload; any other error shows as the router shows it. */
export function RouteError({ error }: ErrorComponentProps) {
  if (isChunkLoadError(error)) {
    return (
      <div className="flex h-full w-full bg-background">
        <ChunkLoadFailure />
      </div>
    );
  }
  return <ErrorComponent error={error} />;
}
