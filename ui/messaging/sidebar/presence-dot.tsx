import { cn } from "../../components/cn";
import { PRESENCE_LABEL, presenceDot, type Presence } from "../presence/presence-model";

/** A presence dot on an avatar: filled for online and away, an empty ring otherwise. */
export function PresenceDot({ presence, className }: { presence: Presence; className?: string }) {
  const dot = presenceDot(presence);
  return (
    <span
      role="img"
      aria-label={PRESENCE_LABEL[presence]}
      data-presence={presence}
      className={cn("absolute -bottom-0.5 -right-0.5 size-2.5 rounded-full ring-2 ring-surface", className)}
      style={
        dot === "online"
          ? { background: "var(--presence-online)" }
          : dot === "away"
            ? { background: "var(--presence-away)" }
            : { background: "var(--color-surface)", boxShadow: "inset 0 0 0 1.5px var(--presence-offline)" }
      }
    />
  );
}
