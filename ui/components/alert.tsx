import type { ReactNode } from "react";
import { CircleAlert, CircleCheck, Info, TriangleAlert } from "lucide-react";
import { cn } from "./cn";

export type AlertTone = "destructive" | "success" | "accent" | "warning" | "neutral";

const tones: Record<AlertTone, { box: string; icon: ReactNode }> = {
  destructive: {
    box: "border-destructive/25 bg-destructive-soft text-destructive",
    icon: <CircleAlert className="mt-0.5 size-4 shrink-0" aria-hidden />,
  },
  success: {
    box: "border-success/25 bg-success-soft text-success",
    icon: <CircleCheck className="mt-0.5 size-4 shrink-0" aria-hidden />,
  },
  accent: {
    box: "border-accent/25 bg-accent-soft text-accent",
    icon: <Info className="mt-0.5 size-4 shrink-0" aria-hidden />,
  },
  warning: {
    box: "border-warning/25 bg-warning-soft text-warning",
    icon: <TriangleAlert className="mt-0.5 size-4 shrink-0" aria-hidden />,
  },
  neutral: {
    box: "border-border bg-muted text-foreground",
    icon: <Info className="mt-0.5 size-4 shrink-0" aria-hidden />,
  },
};

export interface AlertProps {
  tone?: AlertTone;
  title?: ReactNode;
  children?: ReactNode;
  /** Replaces the tone's icon. */
  icon?: ReactNode;
  /** Buttons under the text. */
  actions?: ReactNode;
  className?: string;
}

/** A boxed message; destructive alerts are announced to assistive technology at once. */
export function Alert({ tone = "neutral", title, children, icon, actions, className }: AlertProps) {
  const look = tones[tone];
  return (
    <div
      role={tone === "destructive" ? "alert" : "status"}
      className={cn("flex gap-2.5 rounded-control border px-3.5 py-3 text-sm animate-fade-in", look.box, className)}
    >
      {icon ?? look.icon}
      <div className="flex min-w-0 flex-1 flex-col gap-1">
        {title && <p className="font-semibold leading-5">{title}</p>}
        {children && <div className={cn("leading-5", title && "text-foreground/80")}>{children}</div>}
        {actions && <div className="mt-1.5 flex flex-wrap gap-2">{actions}</div>}
      </div>
    </div>
  );
}
