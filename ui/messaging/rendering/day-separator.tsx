/** The line between two UTC days of a timeline. */
import { dayLabel } from "./grouping";

export function DaySeparator({ day, now }: { day: number; now?: number }) {
  return (
    <div className="relative my-3 flex items-center px-5" role="separator" data-day-separator={day}>
      <div className="h-px flex-1 bg-border" />
      <span className="mx-3 rounded-full border border-border bg-background px-3 py-0.5 text-xs font-medium text-muted-foreground">{dayLabel(day, now)}</span>
      <div className="h-px flex-1 bg-border" />
    </div>
  );
}
