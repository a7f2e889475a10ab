import { describe, expect, it } from "vitest";
import { normaliseReceipt, receiptReplaces, type ReadReceipt } from "./receipts";

describe("receipt ordering", () => {
  it.each<[string, ReadReceipt | undefined, ReadReceipt, boolean]>([
    ["nothing stored", undefined, { timestamp: 1 }, true],
    ["higher sequence", { timestamp: 9, lastReadSeq: 10 }, { timestamp: 1, lastReadSeq: 11 }, true],
    ["equal sequence", { timestamp: 9, lastReadSeq: 10 }, { timestamp: 1, lastReadSeq: 10 }, true],
    ["lower sequence", { timestamp: 1, lastReadSeq: 10 }, { timestamp: 9, lastReadSeq: 9 }, false],
    ["only the new one has a sequence", { timestamp: 9 }, { timestamp: 1, lastReadSeq: 1 }, true],
    ["only the stored one has a sequence", { timestamp: 1, lastReadSeq: 10 }, { timestamp: 9 }, false],
    ["later timestamp, no sequences", { timestamp: 5 }, { timestamp: 6 }, true],
    ["equal timestamp, no sequences", { timestamp: 5 }, { timestamp: 5 }, true],
    ["earlier timestamp, no sequences", { timestamp: 5 }, { timestamp: 4 }, false],
  ])("%s → replaces: %s", (_case, stored, next, expected) => {
    expect(receiptReplaces(stored, next)).toBe(expected);
  });
});

describe("receipt normalisation", () => {
  it.each<[string, Parameters<typeof normaliseReceipt>[0], ReadReceipt]>([
    ["a bare number is the timestamp", 123, { timestamp: 123 }],
    ["a record keeps both fields", { timestamp: 5, lastReadSeq: 7 }, { timestamp: 5, lastReadSeq: 7 }],
    ["a record without timestamp gets now", { lastReadSeq: 7 }, { timestamp: 1_000, lastReadSeq: 7 }],
    ["a null sequence is dropped", { timestamp: 5, lastReadSeq: null }, { timestamp: 5 }],
  ])("%s", (_case, input, expected) => {
    expect(normaliseReceipt(input, 1_000)).toEqual(expected);
  });
});
