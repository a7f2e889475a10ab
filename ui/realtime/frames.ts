/** Checks for the socket's JSON frames, applied where frames enter the interface. */
import { isRecord, type JsonRecord } from "../shared/values";

/** A frame is a JSON object with a text `type`; anything else is refused. */
export function parseFrame(text: string): (JsonRecord & { type: string }) | null {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (!isRecord(value) || typeof value.type !== "string") return null;
  return value as JsonRecord & { type: string };
}
