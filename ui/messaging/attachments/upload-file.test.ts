// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { jpegName, isHeic } from "./heic";
import { formatFileSize } from "./sizes";
import { fileToBase64, uploadFile, type UploadDeps } from "./upload-file";

describe("HEIC rules", () => {
  it.each([
    { name: "IMG_0001.HEIC", type: "", heic: true, jpeg: "IMG_0001.jpg" },
    { name: "photo.heif", type: "", heic: true, jpeg: "photo.jpg" },
    { name: "photo", type: " Image/HEIC ", heic: true, jpeg: "photo.jpg" },
    { name: "photo.png", type: "image/heif", heic: true, jpeg: "photo.png.jpg" },
    { name: "", type: "image/heic", heic: true, jpeg: "image-1700000000000.jpg" },
    { name: "heic.png", type: "image/png", heic: false, jpeg: "heic.png.jpg" },
  ])("$name ($type)", ({ name, type, heic, jpeg }) => {
    expect(isHeic({ name, type })).toBe(heic);
    expect(jpegName(name, 1_700_000_000_000)).toBe(jpeg);
  });
});

describe("sizes", () => {
  it.each([
    [0, "0 B"],
    [1, "1 B"],
    [1023, "1023 B"],
    [1536, "1.5 KB"],
    [1024 * 1024, "1 MB"],
    [12.345 * 1024 * 1024, "12.35 MB"],
    [3 * 1024 ** 3, "3 GB"],
  ])("%d bytes read %s", (bytes, text) => expect(formatFileSize(bytes)).toBe(text));
});

interface Sent {
  url: string;
  headers: Record<string, string>;
  body: Record<string, unknown>;
}

function only(sent: Sent[]): Sent {
  const [request, ...rest] = sent;
  if (!request || rest.length > 0) throw new Error(`expected one request, got ${sent.length}`);
  return request;
}

function deps(answer: () => Response, converted: Blob | null = new Blob(["jpeg"], { type: "image/jpeg" })) {
  const sent: Sent[] = [];
  let loads = 0;
  const d: UploadDeps = {
    baseUrl: "http://api.test/",
    fetch: async (url, init) => {
      sent.push({ url: String(url), headers: init?.headers as Record<string, string>, body: JSON.parse(String(init?.body)) as Record<string, unknown> });
      return answer();
    },
    loadHeicConverter: async () => {
      loads += 1;
      return async () => converted;
    },
  };
  return { d, sent, loads: () => loads };
}

const ok = () =>
  new Response(JSON.stringify({ file: { id: "f1", key: "k1", url: "http://cdn/k1", name: "a.jpg", size: 4, contentType: "image/jpeg", bucket: "uploads", createdAt: "2026-01-01T00:00:00.000Z", uploadedBy: "u1", transcodedUrl: null } }), { status: 201 });

describe("uploadFile", () => {
  it("posts the bytes as Base64 with the bearer token and maps the answer", async () => {
    const { d, sent } = deps(ok);
    const bytes = new Uint8Array(70_000).map((_, i) => (i * 7) % 256);
    const attachment = await uploadFile(new File([bytes], "notes.bin", { type: "application/octet-stream" }), { type: "dm", targetId: "c9" }, "tok", d);
    const request = only(sent);
    expect(request.url).toBe("http://api.test/upload");
    expect(request.headers).toEqual({ Authorization: "Bearer tok", "Content-Type": "application/json" });
    expect(request.body).toMatchObject({ targetType: "dm", targetId: "c9", fileName: "notes.bin", contentType: "application/octet-stream" });
    expect(Buffer.from(request.body.fileData as string, "base64").equals(Buffer.from(bytes))).toBe(true);
    expect(attachment).toMatchObject({ id: "f1", key: "k1", uploadedAt: "2026-01-01T00:00:00.000Z", transcodedContentType: null, transcodeStatus: null, transcodeError: null });
  });

  it("uploads IMG_0001.HEIC as IMG_0001.jpg of type image/jpeg, loading the converter once", async () => {
    const { d, sent, loads } = deps(ok);
    await uploadFile(new File(["heic"], "IMG_0001.HEIC", { type: "image/heic" }), { type: "channel", targetId: "c1" }, "tok", d);
    expect(only(sent).body).toMatchObject({ fileName: "IMG_0001.jpg", contentType: "image/jpeg", fileData: btoa("jpeg") });
    expect(loads()).toBe(1);
  });

  it("fails when the converter yields nothing", async () => {
    const { d, sent } = deps(ok, null);
    await expect(uploadFile(new File(["x"], "a.heic"), { type: "channel", targetId: "c1" }, "tok", d)).rejects.toThrow("Could not convert HEIC image to JPEG.");
    expect(sent).toEqual([]);
  });

  it.each([
    { case: "the body's error", response: () => new Response(JSON.stringify({ error: "File is too large (limit 50 MB)" }), { status: 413 }), error: "File is too large (limit 50 MB)" },
    { case: "JSON without an error", response: () => new Response("{}", { status: 500 }), error: "Upload failed with status 500" },
    { case: "not JSON", response: () => new Response("<html>", { status: 502 }), error: "Failed to upload file" },
  ])("a refusal says $case", async ({ response, error }) => {
    const { d } = deps(response);
    await expect(uploadFile(new File(["x"], "a.txt"), { type: "channel", targetId: "c1" }, "tok", d)).rejects.toThrow(error);
  });

  it("encodes to standard Base64", async () => {
    expect(await fileToBase64(new Blob([new Uint8Array([0xfb, 0xff, 0x00])]))).toBe("+/8A");
  });
});
