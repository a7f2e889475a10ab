/** Pins of the open channel as plain data: reading the service's records and the two pin events. */
import { idText, isRecord, parseInteger, textOrNull, type JsonRecord } from "../../shared/values";

/** A channel pin (snake_case as the service sends it). */
export interface Pin {
  id: string;
  message_id: string;
  pinned_by: string | null;
  pinned_at: number | string | null;
  message_text: string | null;
  message_deleted: boolean | null;
  message_user_id: string | null;
}

const time = (value: unknown): number | string | null => (typeof value === "string" ? value : (parseInteger(value) ?? null));

/** Reads the pins of a "/channels/{id}/pins" answer; records without a message id are skipped. */
export function readPins(answer: unknown): Pin[] {
  const list = isRecord(answer) && Array.isArray(answer.pins) ? answer.pins : [];
  const pins: Pin[] = [];
  for (const entry of list) {
    if (!isRecord(entry)) continue;
    const messageId = idText(entry.message_id);
    if (!messageId) continue;
    pins.push({
      id: idText(entry.id) ?? messageId,
      message_id: messageId,
      pinned_by: idText(entry.pinned_by),
      pinned_at: time(entry.pinned_at),
      message_text: textOrNull(entry.message_text),
      message_deleted: typeof entry.message_deleted === "boolean" ? entry.message_deleted : null,
      message_user_id: idText(entry.message_user_id),
    });
  }
  return pins;
}

/** The pin a "message-pinned" frame carries, or null when it lacks a message id. */
export function pinFromFrame(frame: JsonRecord): Pin | null {
  const pin = frame.pin;
  if (!isRecord(pin)) return null;
  const messageId = idText(pin.messageId);
  if (!messageId) return null;
  return {
    id: idText(pin.id) ?? messageId,
    message_id: messageId,
    pinned_by: idText(pin.pinnedBy),
    pinned_at: time(pin.pinnedAt),
    message_text: null,
    message_deleted: null,
    message_user_id: null,
  };
}

/** "message-pinned": the pin goes first; a pin already listed (the same event again) is not listed twice. */
export function withPin(pins: readonly Pin[], pin: Pin): readonly Pin[] {
  if (pins.some((held) => held.id === pin.id && held.message_id === pin.message_id)) return pins;
  return [pin, ...pins];
}

/** "message-unpinned": every pin of that message goes. */
export function withoutMessage(pins: readonly Pin[], messageId: string): Pin[] {
  return pins.filter((pin) => pin.message_id !== messageId);
}

export function pinnedIds(pins: readonly Pin[]): Set<string> {
  return new Set(pins.map((pin) => pin.message_id));
}

/** The title of the header's pins button. */
export function pinsButtonTitle(count: number): string {
  if (count === 0) return "No pinned messages";
  return `${count} pinned message${count === 1 ? "" : "s"}`;
}
