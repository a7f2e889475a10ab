/** A one-line plain-text excerpt of message HTML, for lists of pins and bookmarks. */
export function excerpt(html: string | null | undefined, limit = 140): string {
  if (!html) return "";
  const text = new DOMParser().parseFromString(html, "text/html").body.textContent ?? "";
  const line = text.replace(/\s+/g, " ").trim();
  return line.length > limit ? `${line.slice(0, limit - 1)}…` : line;
}
