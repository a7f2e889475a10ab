/** The round avatar of a message's author: a picture, or initials on the author's colour. */
import { useState } from "react";
import { cn } from "../../components/cn";
import type { AvatarColors } from "./authors";
import type { AppMark } from "./app-logos";

export interface AuthorAvatarProps {
  initials: string;
  colors: AvatarColors;
  imageUrl?: string | null;
  mark?: AppMark | null;
  size?: "xs" | "md";
  className?: string;
}

const SIZES = { xs: "size-5 text-[9px]", md: "size-9 text-xs" };

export function AuthorAvatar({ initials, colors, imageUrl, mark, size = "md", className }: AuthorAvatarProps) {
  const [failed, setFailed] = useState(false);
  const base = cn("inline-flex shrink-0 select-none items-center justify-center overflow-hidden font-semibold", size === "md" ? "rounded-lg" : "rounded-full", SIZES[size], className);
  if (mark) {
    return (
      <span className={base} style={{ background: mark.background, color: mark.foreground }} aria-hidden>
        {mark.letter}
      </span>
    );
  }
  if (imageUrl && !failed && /^https?:\/\//i.test(imageUrl)) {
    return (
      <span className={base} style={{ background: colors.background }}>
        <img src={imageUrl} alt="" className="size-full object-cover" onError={() => setFailed(true)} />
      </span>
    );
  }
  return (
    <span className={base} style={{ background: colors.background, color: colors.text }} aria-hidden>
      {initials}
    </span>
  );
}
