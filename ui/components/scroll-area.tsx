import type { ReactNode } from "react";
import { ScrollArea as ScrollAreaPrimitive } from "radix-ui";
import { cn } from "./cn";

/** A scrolling region with a thin overlay scrollbar that matches both themes. */
export function ScrollArea({ children, className, viewportClassName }: { children: ReactNode; className?: string; viewportClassName?: string }) {
  return (
    <ScrollAreaPrimitive.Root type="hover" className={cn("relative min-h-0 overflow-hidden", className)}>
      <ScrollAreaPrimitive.Viewport className={cn("size-full", viewportClassName)}>{children}</ScrollAreaPrimitive.Viewport>
      <ScrollAreaPrimitive.Scrollbar orientation="vertical" className="flex w-2 touch-none select-none p-px transition-colors">
        <ScrollAreaPrimitive.Thumb className="relative flex-1 rounded-full bg-border hover:bg-muted-foreground/40" />
      </ScrollAreaPrimitive.Scrollbar>
    </ScrollAreaPrimitive.Root>
  );
}
