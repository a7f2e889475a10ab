import { describe, expect, it } from "vitest";
import type { Attachment } from "../store";
import { attachmentView, fileIconKind, playbackSource, viewerOpening } from "./attachment-kinds";

const file = (id: string, contentType: string, extra: Partial<Attachment> = {}): Attachment => ({
  id, key: `k-${id}`, url: `http://cdn/${id}`, name: `${id}.bin`, size: 1, contentType, bucket: "uploads", uploadedBy: "u1", uploadedAt: null,
  transcodedUrl: null, transcodedContentType: null, transcodeStatus: null, transcodeError: null, ...extra,
});

describe("the view and the icon of a content type", () => {
  it.each([
    ["image/png", "image", "image"],
    [" IMAGE/JPEG ", "image", "image"],
    ["video/mp4", "video", "video"],
    ["audio/wav", "audio", "audio"],
    ["application/zip", "file", "archive"],
    ["application/x-7z-compressed", "file", "archive"],
    ["application/pdf", "file", "document"],
    ["application/vnd.openxmlformats-officedocument.wordprocessingml.document", "file", "document"],
    ["application/msword", "file", "document"],
    ["text/plain", "file", "document"],
    ["application/octet-stream", "file", "file"],
    ["", "file", "file"],
    ["imagex/png", "file", "file"],
  ])("%j → %s view, %s icon", (type, view, icon) => {
    expect(attachmentView(type)).toBe(view);
    expect(fileIconKind(type)).toBe(icon);
  });
});

describe("viewerOpening", () => {
  const group = [file("a", "image/png"), file("doc", "application/pdf"), file("b", "image/jpeg"), file("c", "image/gif")];

  it.each([
    ["the first image", "a", 0],
    ["an image after a document", "b", 1],
    ["the last image", "c", 2],
  ])("opens the message's images at %s", (_case, id, start) => {
    const clicked = group.find((a) => a.id === id) as Attachment;
    const opening = viewerOpening(group, clicked);
    expect(opening.images.map((i) => i.url)).toEqual(["http://cdn/a", "http://cdn/b", "http://cdn/c"]);
    expect(opening.start).toBe(start);
  });

  it("opens an image missing from the group alone", () => {
    const stray = file("z", "image/png");
    expect(viewerOpening(group, stray)).toEqual({ images: [{ url: "http://cdn/z", name: "z.bin" }], start: 0 });
  });
});

describe("playbackSource", () => {
  it.each([
    ["the original until a transcode exists", {}, { url: "http://cdn/v", type: "audio/wav" }],
    ["the transcoded file and its type", { transcodedUrl: "http://cdn/v.m4a", transcodedContentType: "audio/mp4" }, { url: "http://cdn/v.m4a", type: "audio/mp4" }],
    ["the transcoded file with the original type when none is given", { transcodedUrl: "http://cdn/v.m4a" }, { url: "http://cdn/v.m4a", type: "audio/wav" }],
  ])("plays %s", (_case, extra, source) => {
    expect(playbackSource(file("v", "audio/wav", extra))).toEqual(source);
  });
});
