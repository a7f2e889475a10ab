/** Placeholder rows while a channel's first page loads: two days of three rows, one with an attachment. */
const ROWS = [
  [{ name: "w-24", lines: ["w-3/4", "w-1/2"] }, { name: "w-32", lines: ["w-2/3"], attachment: true }, { name: "w-20", lines: ["w-5/6", "w-1/3"] }],
  [{ name: "w-28", lines: ["w-1/2"] }, { name: "w-24", lines: ["w-4/5", "w-2/5"] }, { name: "w-16", lines: ["w-3/5"] }],
];

export function TimelineSkeleton() {
  return (
    <div className="flex flex-col gap-2 py-4" aria-hidden data-timeline-skeleton="">
      {ROWS.map((day, d) => (
        <div key={d}>
          <div className="my-3 flex items-center gap-3 px-5">
            <div className="h-px flex-1 bg-border" />
            <div className="h-5 w-20 animate-pulse rounded-full bg-muted motion-reduce:animate-none" />
            <div className="h-px flex-1 bg-border" />
          </div>
          {day.map((row, r) => (
            <div key={r} className="flex gap-3 px-5 py-2">
              <div className="size-9 shrink-0 animate-pulse rounded-full bg-muted motion-reduce:animate-none" />
              <div className="flex flex-1 flex-col gap-2">
                <div className={`h-3.5 ${row.name} animate-pulse rounded bg-muted motion-reduce:animate-none`} />
                {row.lines.map((width, l) => (
                  <div key={l} className={`h-3 ${width} animate-pulse rounded bg-muted/70 motion-reduce:animate-none`} />
                ))}
                {row.attachment && <div className="h-24 w-56 animate-pulse rounded-lg bg-muted/70 motion-reduce:animate-none" />}
              </div>
            </div>
          ))}
        </div>
      ))}
    </div>
  );
}

export function ComposerSkeleton() {
  return (
    <div className="px-5 pb-5" aria-hidden data-composer-skeleton="">
      <div className="h-[92px] animate-pulse rounded-xl border border-border bg-muted/50 motion-reduce:animate-none" />
    </div>
  );
}
