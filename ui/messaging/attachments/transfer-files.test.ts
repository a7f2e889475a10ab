import { describe, expect, it } from "vitest";
import { carriesFiles, droppedFiles, pastedFiles } from "./transfer-files";

const png = new File(["png"], "image.png", { type: "image/png" });
const pdf = new File(["pdf"], "notes.pdf", { type: "application/pdf" });

describe("drags and pastes", () => {
  it.each([
    ["files", ["Files"], true],
    ["files beside a link", ["text/uri-list", "Files"], true],
    ["text only", ["text/plain", "text/html"], false],
    ["nothing", [], false],
  ])("a drag of %s carries files: %s", (_case, types, carries) => {
    expect(carriesFiles({ types })).toBe(carries);
    expect(carriesFiles(null)).toBe(false);
  });

  it.each([
    ["an image alone", { types: ["Files"], files: [png] }, [png]],
    ["an image with its HTML", { types: ["text/html", "Files"], files: [png] }, [png]],
    ["two files", { types: ["Files"], files: [png, pdf] }, [png, pdf]],
    ["text that came with a picture of itself", { types: ["text/plain", "text/html", "Files"], files: [png] }, []],
    ["text alone", { types: ["text/plain"], files: [] }, []],
    ["no clipboard", null, []],
  ])("a paste of %s attaches %j", (_case, transfer, files) => {
    expect(pastedFiles(transfer)).toEqual(files);
  });

  it("a drop hands over every file", () => {
    expect(droppedFiles({ types: ["Files"], files: [pdf, png] })).toEqual([pdf, png]);
  });
});
