/**
 * The apps whose messages and cards carry their own mark. The marks are drawn
 * locally (brand colour and letter) so a message never loads an outside image
 * just to show who sent it.
 */
export interface AppMark {
  name: string;
  background: string;
  foreground: string;
  letter: string;
}

const MARKS: Record<string, AppMark> = {
  github: { name: "GitHub", background: "#1f2328", foreground: "#ffffff", letter: "G" },
  "google calendar": { name: "Google Calendar", background: "#1a73e8", foreground: "#ffffff", letter: "31" },
  vercel: { name: "Vercel", background: "#000000", foreground: "#ffffff", letter: "▲" },
  railway: { name: "Railway", background: "#13111c", foreground: "#ffffff", letter: "R" },
};

/** The mark of a known app by its display name, any case; null for other names. */
export function appMark(name: string | null | undefined): AppMark | null {
  if (!name) return null;
  return MARKS[name.trim().toLowerCase()] ?? null;
}
