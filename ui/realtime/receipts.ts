/** Read receipts: what a caller may pass, the normalised record, and which of two receipts wins. */

export interface ReadReceipt {
  timestamp: number;
  lastReadSeq?: number;
}

/** A bare number is a timestamp; a record without a usable timestamp gets the current time. */
export type ReadReceiptInput = number | { timestamp?: number; lastReadSeq?: number | null };

const isNumber = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);

export function normaliseReceipt(input: ReadReceiptInput, now: number): ReadReceipt {
  if (isNumber(input)) return { timestamp: input };
  const record = typeof input === "object" && input !== null ? input : {};
  const receipt: ReadReceipt = { timestamp: isNumber(record.timestamp) ? record.timestamp : now };
  if (isNumber(record.lastReadSeq)) receipt.lastReadSeq = record.lastReadSeq;
  return receipt;
}

/** Whether `next` replaces `stored` as the pending receipt of a channel. */
export function receiptReplaces(stored: ReadReceipt | undefined, next: ReadReceipt): boolean {
  if (!stored) return true;
  const storedSeq = stored.lastReadSeq;
  const nextSeq = next.lastReadSeq;
  if (storedSeq !== undefined && nextSeq !== undefined) return nextSeq >= storedSeq;
  if (nextSeq !== undefined) return true;
  if (storedSeq !== undefined) return false;
  return next.timestamp >= stored.timestamp;
}
