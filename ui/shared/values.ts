/** Readers of untrusted JSON values, used wherever service answers and socket frames enter the interface. */

export type JsonRecord = Record<string, unknown>;

export function isRecord(value: unknown): value is JsonRecord {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** An identifier as text: non-empty texts stay, finite numbers are converted, anything else is none. */
export function idText(value: unknown): string | null {
  if (typeof value === "string") return value.length > 0 ? value : null;
  if (typeof value === "number" && Number.isFinite(value)) return String(value);
  return null;
}

/** A finite number stays; a text is read as a base-10 integer; anything else gives nothing. */
export function parseInteger(value: unknown): number | undefined {
  if (typeof value === "number") return Number.isFinite(value) ? value : undefined;
  if (typeof value === "string") {
    const parsed = Number.parseInt(value, 10);
    return Number.isNaN(parsed) ? undefined : parsed;
  }
  return undefined;
}

export function textOrNull(value: unknown): string | null {
  return typeof value === "string" ? value : null;
}
