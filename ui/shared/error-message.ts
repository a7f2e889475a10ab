/** The text to show for a caught failure: its message, else the fallback (or the value as text). */
export function errorMessage(error: unknown, fallback?: string): string {
  if (error instanceof Error && error.message !== "") return error.message;
  return fallback ?? String(error);
}
