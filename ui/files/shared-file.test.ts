import { describe, expect, it } from "vitest";
import { fileKind, fileLocation, readSharedFile, uploadDateLabel } from "./shared-file";

describe("readSharedFile", () => {
  it("maps the service's names to the client's record", () => {
    expect(
      readSharedFile({
        id: "f1",
        key: "k1",
        url: "http://cdn.test/k1",
        name: "plan.pdf",
        size: 1536,
        content_type: "application/pdf",
        bucket: "uploads",
        uploaded_by: "u1",
        uploaded_at: "2026-03-04T10:00:00.000Z",
        message_id: 42,
        parent_message_id: null,
        channel_id: "c1",
        channel_name: "general",
        channel_type: "channel",
        uploader_name: "Dana Demo",
        uploader_avatar: null,
      }),
    ).toEqual({
      id: "f1",
      key: "k1",
      url: "http://cdn.test/k1",
      name: "plan.pdf",
      size: 1536,
      contentType: "application/pdf",
      bucket: "uploads",
      uploadedBy: "u1",
      uploadedAt: "2026-03-04T10:00:00.000Z",
      messageId: "42",
      parentMessageId: null,
      channelId: "c1",
      channelName: "general",
      channelType: "channel",
      uploaderName: "Dana Demo",
      uploaderAvatar: null,
    });
  });

  it.each([
    { label: "no id", value: { url: "u", channel_id: "c" } },
    { label: "no address", value: { id: "f", channel_id: "c" } },
    { label: "no channel", value: { id: "f", url: "u" } },
    { label: "not a record", value: ["f"] },
  ])("refuses an entry with $label", ({ value }) => {
    expect(readSharedFile(value)).toBeNull();
  });

  it.each([
    { size: -5, expected: 0 },
    { size: "12", expected: 12 },
    { size: "lots", expected: 0 },
  ])("reads the size $size as $expected", ({ size, expected }) => {
    expect(readSharedFile({ id: "f", url: "u", channel_id: "c", size })?.size).toBe(expected);
  });
});

describe("fileKind", () => {
  it.each([
    ["image/png", "image"],
    [" Image/HEIC ", "image"],
    ["video/mp4", "video"],
    ["audio/webm;codecs=opus", "audio"],
    ["application/pdf", "document"],
    ["text/plain", "document"],
    ["", "document"],
  ])("%s is a %s", (type, kind) => {
    expect(fileKind(type)).toBe(kind);
  });
});

describe("uploadDateLabel", () => {
  it.each([
    ["2026-03-04T12:00:00.000Z", "Mar 4"],
    ["2025-12-25T12:00:00Z", "Dec 25"],
    ["not a date", ""],
    ["", ""],
  ])("%s reads %j", (text, label) => {
    expect(uploadDateLabel(text)).toBe(label);
  });
});

describe("fileLocation", () => {
  const base = readSharedFile({ id: "f", url: "u", channel_id: "c7", message_id: "90" });
  it.each([
    { label: "a timeline message leads to itself", parent: null, expected: "90" },
    { label: "a thread reply leads to the thread's first message", parent: "55", expected: "55" },
  ])("$label", ({ parent, expected }) => {
    if (!base) throw new Error("the base entry should read");
    expect(fileLocation({ ...base, parentMessageId: parent })).toEqual({ channelId: "c7", messageId: expected });
  });
});
