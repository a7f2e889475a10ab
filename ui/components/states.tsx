import type { ReactNode } from "react";
import { CircleAlert } from "lucide-react";
import { Spinner } from "./spinner";
import { cn } from "./cn";

/** A centred spinner with a line of text, for a region that is loading. */
export function LoadingState({ label, className }: { label: ReactNode; className?: string }) {
  return (
    <div className={cn("flex flex-1 flex-col items-center justify-center gap-3 p-8 text-sm text-muted-foreground", className)}>
      <Spinner className="size-5" />
      <p>{label}</p>
    </div>
  );
}

export interface StatePageProps {
  title: ReactNode;
  description?: ReactNode;
  icon?: ReactNode;
  actions?: ReactNode;
  tone?: "neutral" | "error";
  className?: string;
}

/** A centred page state: an icon, a title, a line and actions (errors, empty selections). */
export function StatePage({ title, description, icon, actions, tone = "neutral", className }: StatePageProps) {
  return (
    <div
      role={tone === "error" ? "alert" : undefined}
      className={cn("flex flex-1 flex-col items-center justify-center gap-4 p-10 text-center animate-rise-in", className)}
    >
      <div
        className={cn(
          "flex size-12 items-center justify-center rounded-2xl border",
          tone === "error"
            ? "border-destructive/20 bg-destructive-soft text-destructive"
            : "border-border bg-surface text-muted-foreground",
        )}
      >
        {icon ?? <CircleAlert className="size-5" aria-hidden />}
      </div>
      <div className="flex max-w-sm flex-col gap-1.5">
        <h2 className="text-lg font-semibold tracking-tight text-foreground">{title}</h2>
        {description && <p className="text-sm leading-relaxed text-muted-foreground">{description}</p>}
      </div>
      {actions && <div className="mt-1 flex flex-wrap items-center justify-center gap-2">{actions}</div>}
    </div>
  );
}
