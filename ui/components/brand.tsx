import { cn } from "./cn";

/** The product mark: an orbit around a core, drawn in the current ink colour. */
export function OrbiskMark({ className, title = "Orbisk" }: { className?: string; title?: string }) {
  return (
    <svg viewBox="0 0 32 32" role="img" aria-label={title} className={cn("size-8", className)}>
      <rect width="32" height="32" rx="9" className="fill-ink" />
      <ellipse
        cx="16"
        cy="16"
        rx="10.5"
        ry="5.2"
        transform="rotate(-28 16 16)"
        fill="none"
        strokeWidth="1.8"
        className="stroke-ink-foreground/55"
      />
      <circle cx="16" cy="16" r="4.4" className="fill-ink-foreground" />
      <circle cx="24.6" cy="11.4" r="1.9" className="fill-accent" />
    </svg>
  );
}

/** The mark with the product name beside it. */
export function OrbiskWordmark({ className }: { className?: string }) {
  return (
    <span className={cn("inline-flex items-center gap-2.5", className)}>
      <OrbiskMark className="size-7" title="" />
      <span className="text-[17px] font-semibold tracking-tight">Orbisk</span>
    </span>
  );
}
