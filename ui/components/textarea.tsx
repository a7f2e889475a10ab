import { forwardRef, type TextareaHTMLAttributes } from "react";
import { cn } from "./cn";

/** A multi-line text field with the same look as `Input`. */
export const Textarea = forwardRef<HTMLTextAreaElement, TextareaHTMLAttributes<HTMLTextAreaElement> & { invalid?: boolean }>(
  function Textarea({ className, invalid, ...props }, ref) {
    return (
      <textarea
        ref={ref}
        aria-invalid={invalid || undefined}
        className={cn(
          "min-h-20 w-full rounded-control border border-input bg-surface-raised px-3 py-2 text-sm text-foreground shadow-xs",
          "placeholder:text-muted-foreground/80 focus-visible:border-ring focus-visible:outline-none focus-visible:ring-3 focus-visible:ring-ring/20",
          "disabled:cursor-not-allowed disabled:opacity-60 aria-invalid:border-destructive",
          className,
        )}
        {...props}
      />
    );
  },
);
