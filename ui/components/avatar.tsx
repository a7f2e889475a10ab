import { Avatar as AvatarPrimitive } from "radix-ui";
import { cn } from "./cn";

export interface AvatarProps {
  name: string;
  src?: string | null;
  /** Background of the initials when there is no picture. */
  color?: string;
  size?: "xs" | "sm" | "md" | "lg";
  className?: string;
}

const sizes = { xs: "size-5 text-[9px]", sm: "size-7 text-[11px]", md: "size-9 text-xs", lg: "size-14 text-base" };

/** The first letters of the first two words of a name, upper-cased. */
export function nameInitials(name: string): string {
  const words = name.trim().split(/\s+/).filter(Boolean);
  return words
    .slice(0, 2)
    .map((word) => [...word][0] ?? "")
    .join("")
    .toUpperCase();
}

/** A round picture of a person, falling back to initials on a colour. */
export function Avatar({ name, src, color, size = "md", className }: AvatarProps) {
  return (
    <AvatarPrimitive.Root
      className={cn("inline-flex shrink-0 select-none items-center justify-center overflow-hidden rounded-full bg-muted align-middle", sizes[size], className)}
    >
      {src ? <AvatarPrimitive.Image src={src} alt={name} className="size-full object-cover" /> : null}
      <AvatarPrimitive.Fallback
        delayMs={src ? 400 : 0}
        className="flex size-full items-center justify-center font-semibold text-white"
        style={{ background: color ?? "var(--color-muted-foreground)" }}
      >
        {nameInitials(name) || "?"}
      </AvatarPrimitive.Fallback>
    </AvatarPrimitive.Root>
  );
}
