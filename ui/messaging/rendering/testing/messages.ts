/** Messages for tests, built through the real wire normalisation. */
import { normaliseMessage } from "../../store/normalize";
import type { Message } from "../../store/types";

let next = 1;

/** A stored message as the service sends it (snake_case wire record), normalised. */
export function wireMessage(fields: Record<string, unknown> & { timestamp: number }): Message {
  const id = fields.id ?? next++;
  const message = normaliseMessage({ id, user_id: "u-alice", text: "<p>hello</p>", ...fields }, "u-me", "http://cdn.test");
  if (!message) throw new Error("the wire record did not normalise");
  return message;
}

/** Milliseconds of a UTC date and time, e.g. at("2026-03-05T10:00:00"). */
export function at(iso: string): number {
  return Date.parse(`${iso}Z`);
}
