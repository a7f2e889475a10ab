import { describe, expect, it } from "vitest";
import type { Attachment } from "../store";
import { UploadQueue, type QueueDeps, type UploadTarget } from "./upload-queue";

function attachment(name: string): Attachment {
  return { id: `att-${name}`, key: `k-${name}`, url: `http://cdn/k-${name}`, name, size: 1, contentType: "text/plain", bucket: "uploads", uploadedBy: "u1", uploadedAt: "t", transcodedUrl: null, transcodedContentType: null, transcodeStatus: null, transcodeError: null };
}

/** A queue whose uploads fail for the names in `failing` (until removed from the set). */
function queueWith(failing: Set<string>) {
  const sent: string[] = [];
  const released: string[] = [];
  let n = 0;
  const deps: QueueDeps = {
    upload: async (file) => {
      sent.push(file.name);
      if (failing.has(file.name)) throw new Error(`${file.name} refused`);
      return attachment(file.name);
    },
    createPreview: (file) => `blob:${file.name}`,
    releasePreview: (url) => released.push(url),
    newId: () => `p${++n}`,
  };
  return { queue: new UploadQueue(deps), sent, released };
}

const target: UploadTarget = { type: "channel", targetId: "c1" };
const files = (...names: string[]) => names.map((name) => new File([name], name, { type: "text/plain" }));
const statuses = (q: UploadQueue) => q.snapshot().files.map((f) => [f.name, f.status, f.error ?? null]);

describe("uploadAll", () => {
  it.each([
    { case: "all succeed", failing: [], sent: ["a", "b", "c"], result: ["a", "b", "c"], states: [["a", "success", null], ["b", "success", null], ["c", "success", null]] },
    { case: "the second fails", failing: ["b"], sent: ["a", "b"], result: "b refused", states: [["a", "success", null], ["b", "error", "b refused"], ["c", "idle", null]] },
    { case: "the first fails", failing: ["a"], sent: ["a"], result: "a refused", states: [["a", "error", "a refused"], ["b", "idle", null], ["c", "idle", null]] },
  ])("$case", async ({ failing, sent: expectedSent, result, states }) => {
    const { queue, sent } = queueWith(new Set(failing));
    queue.addFiles(files("a", "b", "c"));
    const run = queue.uploadAll(target, "tok");
    if (typeof result === "string") await expect(run).rejects.toThrow(result);
    else expect((await run).map((a) => a.name)).toEqual(result);
    expect(statuses(queue)).toEqual(states);
    expect(sent).toEqual(expectedSent);
    expect(queue.snapshot().isUploading).toBe(false);
  });

  it("a resubmit after a failure uploads only the rest and answers every attachment in order", async () => {
    const failing = new Set(["b"]);
    const { queue, sent } = queueWith(failing);
    queue.addFiles(files("a", "b", "c"));
    await expect(queue.uploadAll(target, "tok")).rejects.toThrow("b refused");
    failing.clear();
    sent.length = 0;
    const result = await queue.uploadAll(target, "tok");
    expect(sent).toEqual(["b", "c"]);
    expect(result.map((a) => a.id)).toEqual(["att-a", "att-b", "att-c"]);
    expect(queue.readyAttachments().map((a) => a.id)).toEqual(["att-a", "att-b", "att-c"]);
  });

  it.each([
    { token: null, error: "Missing access token for uploads" },
    { token: "", error: "Missing access token for uploads" },
  ])("without a token ($token) nothing is sent", async ({ token, error }) => {
    const { queue, sent } = queueWith(new Set());
    queue.addFiles(files("a"));
    await expect(queue.uploadAll(target, token)).rejects.toThrow(error);
    expect(sent).toEqual([]);
  });

  it("an empty queue answers an empty list without sending", async () => {
    const { queue, sent } = queueWith(new Set());
    expect(await queue.uploadAll(target, "tok")).toEqual([]);
    expect(sent).toEqual([]);
  });

  it("shows uploading while a file is in flight and keeps it from being removed", async () => {
    let finish: (a: Attachment) => void = () => undefined;
    const deps: QueueDeps = { upload: () => new Promise((resolve) => (finish = resolve)), createPreview: () => "blob:x", releasePreview: () => undefined, newId: () => "p1" };
    const queue = new UploadQueue(deps);
    queue.addFiles(files("a"));
    const run = queue.uploadAll(target, "tok");
    await Promise.resolve();
    expect(queue.snapshot()).toMatchObject({ isUploading: true, files: [{ status: "uploading" }] });
    queue.removeFile("p1");
    expect(queue.snapshot().files).toHaveLength(1);
    finish(attachment("a"));
    await run;
    expect(queue.snapshot()).toMatchObject({ isUploading: false, files: [{ status: "success" }] });
  });
});

describe("the queue's files", () => {
  it("keeps only real files, in order, each idle with its own preview", () => {
    const { queue } = queueWith(new Set());
    queue.addFiles([files("a")[0], "not a file", null, files("b")[0]]);
    expect(queue.snapshot().files.map((f) => [f.id, f.name, f.status, f.previewUrl, f.size])).toEqual([
      ["p1", "a", "idle", "blob:a", 1],
      ["p2", "b", "idle", "blob:b", 1],
    ]);
  });

  it("after a send, only the uploaded files leave; a file added during the upload stays", async () => {
    const { queue, released } = queueWith(new Set());
    queue.addFiles(files("a", "b"));
    const run = queue.uploadAll(target, "tok");
    queue.addFiles(files("late"));
    expect((await run).map((a) => a.name)).toEqual(["a", "b"]);
    queue.clearUploaded();
    expect(statuses(queue)).toEqual([["late", "idle", null]]);
    expect(released).toEqual(["blob:a", "blob:b"]);
  });

  it("removing or clearing releases the previews", () => {
    const { queue, released } = queueWith(new Set());
    queue.addFiles(files("a", "b", "c"));
    queue.removeFile("p2");
    expect(queue.snapshot().files.map((f) => f.name)).toEqual(["a", "c"]);
    expect(released).toEqual(["blob:b"]);
    queue.clear();
    expect(queue.snapshot().files).toEqual([]);
    expect(released).toEqual(["blob:b", "blob:a", "blob:c"]);
  });
});
