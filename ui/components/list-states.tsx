/**
 * The states a list of items shows the same way in every view: placeholder rows while it
 * loads, a line of text when it has nothing, and rows that open their item.
 */
import type { KeyboardEvent, MouseEvent, ReactNode } from "react";
import type { LucideIcon } from "lucide-react";
import { cn } from "./cn";

/** `count` placeholder rows, each `row`, named for assistive technology while the list loads. */
export function SkeletonList({ count, label, className, rowClassName, row }: { count: number; label: string; className: string; rowClassName: string; row: ReactNode }) {
  return (
    <ul className={className} aria-busy="true" aria-label={label}>
      {Array.from({ length: count }, (_, i) => (
        <li key={i} className={rowClassName}>
          {row}
        </li>
      ))}
    </ul>
  );
}

/** One pulsing bar or disc of a placeholder row; the class gives its size and shape. */
export function SkeletonBar({ className }: { className: string }) {
  return <span className={cn("animate-pulse bg-muted", className)} />;
}

/** What an empty list shows: an icon, what is missing and how to get some. */
export function EmptyList({ icon: Icon, title, hint }: { icon: LucideIcon; title: ReactNode; hint: ReactNode }) {
  return (
    <div className="flex flex-col items-center gap-1.5 px-6 py-16 text-center">
      <Icon className="mb-2 size-6 text-muted-foreground" aria-hidden />
      <p className="font-semibold">{title}</p>
      <p className="max-w-sm text-sm text-muted-foreground">{hint}</p>
    </div>
  );
}

/**
 * The props that make a row open its item by click, Enter or Space, like a button. A click on a
 * link inside the row (in a message preview) follows the link instead, and a key pressed on a
 * control inside the row stays that control's.
 */
export function openableRow(onOpen: () => void) {
  return {
    role: "button",
    tabIndex: 0,
    onClick: (event: MouseEvent<HTMLElement>) => {
      if (event.target instanceof Element && event.target.closest("a")) return;
      onOpen();
    },
    onKeyDown: (event: KeyboardEvent<HTMLElement>) => {
      if (event.target !== event.currentTarget || (event.key !== "Enter" && event.key !== " ")) return;
      event.preventDefault();
      onOpen();
    },
  } as const;
}
