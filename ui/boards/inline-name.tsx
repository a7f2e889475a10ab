/** A name shown as a button that turns into a field: Enter or leaving saves a changed, non-empty name; Escape cancels. */
import { useState } from "react";

export function InlineName({ value, title, className, onSave }: { value: string; title: string; className?: string; onSave: (name: string) => void }) {
  const [draft, setDraft] = useState<string | null>(null);
  if (draft === null) {
    return (
      <button type="button" title={title} className={className} onClick={() => setDraft(value)} onPointerDown={(e) => e.stopPropagation()}>
        {value}
      </button>
    );
  }
  const finish = () => {
    const trimmed = draft.trim();
    setDraft(null);
    if (trimmed && trimmed !== value) onSave(trimmed);
  };
  return (
    <input
      autoFocus
      aria-label={title}
      className={`rounded-md border border-border bg-background px-2 py-0.5 ${className ?? ""}`}
      value={draft}
      onPointerDown={(e) => e.stopPropagation()}
      onKeyDown={(e) => {
        e.stopPropagation();
        if (e.key === "Enter") finish();
        if (e.key === "Escape") setDraft(null);
      }}
      onChange={(e) => setDraft(e.target.value)}
      onBlur={finish}
    />
  );
}
