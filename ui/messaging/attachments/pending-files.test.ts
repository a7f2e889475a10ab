import { describe, expect, it } from "vitest";
import { PendingFiles } from "./pending-files";
import { UploadQueue } from "./upload-queue";

describe("PendingFiles", () => {
  it("keeps each channel's files apart and empties them all at the end of a session", () => {
    const released: string[] = [];
    let n = 0;
    const pending = new PendingFiles(
      () =>
        new UploadQueue({
          upload: async () => {
            throw new Error("not sent in this test");
          },
          createPreview: (file) => `blob:${file.name}`,
          releasePreview: (url) => released.push(url),
          newId: () => `p${++n}`,
        }),
    );
    pending.add("c1", [new File(["a"], "a.txt")]);
    pending.add("c2", [new File(["b"], "b.txt"), "not a file"]);
    pending.add("c1", [new File(["c"], "c.txt")]);
    expect(pending.queueFor("c1")).toBe(pending.queueFor("c1"));
    expect(pending.queueFor("c1").snapshot().files.map((f) => f.name)).toEqual(["a.txt", "c.txt"]);
    expect(pending.queueFor("c2").snapshot().files.map((f) => f.name)).toEqual(["b.txt"]);
    pending.clearAll();
    expect(pending.queueFor("c1").snapshot().files).toEqual([]);
    expect(pending.queueFor("c2").snapshot().files).toEqual([]);
    expect(released.sort()).toEqual(["blob:a.txt", "blob:b.txt", "blob:c.txt"]);
  });
});
