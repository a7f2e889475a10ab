import { createContext, useContext, type ComponentProps, type ReactNode } from "react";
import { Tooltip as TooltipPrimitive } from "radix-ui";

// Whether a provider is above: its tooltips then share one open delay (moving
// from one to the next opens it at once). A tooltip without one brings its own,
// so screens that show none (sign-in) need not load the tooltip code at all.
const ProvidedTooltips = createContext(false);

/** Tooltips below share their open delay. */
export function TooltipProvider(props: ComponentProps<typeof TooltipPrimitive.Provider>) {
  return (
    <ProvidedTooltips.Provider value={true}>
      <TooltipPrimitive.Provider {...props} />
    </ProvidedTooltips.Provider>
  );
}

export interface TooltipProps {
  content: ReactNode;
  children: ReactNode;
  side?: "top" | "right" | "bottom" | "left";
  delayDuration?: number;
}

/** A short label that appears beside its trigger on hover or focus. */
export function Tooltip({ content, children, side = "top", delayDuration = 300 }: TooltipProps) {
  const provided = useContext(ProvidedTooltips);
  const tooltip = (
    <TooltipPrimitive.Root delayDuration={delayDuration}>
      <TooltipPrimitive.Trigger asChild>{children}</TooltipPrimitive.Trigger>
      <TooltipPrimitive.Portal>
        <TooltipPrimitive.Content
          side={side}
          sideOffset={6}
          className="z-50 rounded-md bg-ink px-2 py-1 text-xs font-medium text-ink-foreground shadow-pop animate-fade-in"
        >
          {content}
        </TooltipPrimitive.Content>
      </TooltipPrimitive.Portal>
    </TooltipPrimitive.Root>
  );
  return provided ? tooltip : <TooltipPrimitive.Provider delayDuration={delayDuration}>{tooltip}</TooltipPrimitive.Provider>;
}
