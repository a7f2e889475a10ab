import clsx, { type ClassValue } from "clsx";

/** Joins class names; falsy entries drop out. */
export function cn(...values: ClassValue[]): string {
  return clsx(values);
}
