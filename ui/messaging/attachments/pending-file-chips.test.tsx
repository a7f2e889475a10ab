// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import type { Attachment } from "../store";
import { PendingFileChips } from "./pending-file-chips";
import { UploadQueue } from "./upload-queue";

afterEach(cleanup);

/** A queue whose uploads the test settles one by one. */
function controlledQueue() {
  const waiting: { name: string; settle(error?: Error): void }[] = [];
  let n = 0;
  const queue = new UploadQueue({
    upload: (file) =>
      new Promise<Attachment>((resolve, reject) =>
        waiting.push({
          name: file.name,
          settle: (error) => (error ? reject(error) : resolve({ id: file.name, name: file.name } as Attachment)),
        }),
      ),
    createPreview: (file) => `blob:${file.name}`,
    releasePreview: () => undefined,
    newId: () => `p${++n}`,
  });
  return { queue, waiting };
}

const chip = (name: string) => screen.getByText(name).closest("li") as HTMLElement;

describe("pending-file chips", () => {
  it("show each file's state: uploading without remove, done with a check, failed with the service's text", async () => {
    const { queue, waiting } = controlledQueue();
    queue.addFiles([
      new File(["a"], "photo.png", { type: "image/png" }),
      new File([new Uint8Array(1536)], "big.bin", { type: "application/octet-stream" }),
      new File(["c"], "notes.pdf", { type: "application/pdf" }),
    ]);
    render(<PendingFileChips queue={queue} />);
    expect(chip("photo.png").querySelector("img")?.getAttribute("src")).toBe("blob:photo.png");
    expect(chip("notes.pdf").querySelector("[data-file-icon]")?.getAttribute("data-file-icon")).toBe("document");
    expect(within(chip("big.bin")).getByText("1.5 KB")).toBeInTheDocument();

    let run: Promise<unknown> = Promise.resolve();
    await act(async () => {
      run = queue.uploadAll({ type: "channel", targetId: "c1" }, "tok").catch(() => undefined);
    });
    expect(chip("photo.png").dataset.pendingFile).toBe("uploading");
    expect(within(chip("photo.png")).queryByRole("button", { name: "Remove file" })).toBeNull();
    expect(within(chip("big.bin")).getByRole("button", { name: "Remove file" })).toBeInTheDocument();

    await act(async () => waiting.shift()?.settle());
    await act(async () => waiting.shift()?.settle(new Error("File is too large (limit 50 MB)")));
    await act(async () => run);
    expect(chip("photo.png").dataset.pendingFile).toBe("success");
    expect(within(chip("photo.png")).getByLabelText("Uploaded")).toBeInTheDocument();
    expect(chip("big.bin").dataset.pendingFile).toBe("error");
    expect(within(chip("big.bin")).getByText("Error")).toBeInTheDocument();
    expect(within(chip("big.bin")).getByRole("alert").textContent).toBe("File is too large (limit 50 MB)");
    expect(chip("notes.pdf").dataset.pendingFile).toBe("idle");

    fireEvent.click(within(chip("big.bin")).getByRole("button", { name: "Remove file" }));
    expect(screen.queryByText("big.bin")).toBeNull();
    expect(screen.getAllByRole("listitem")).toHaveLength(2);
  });

  it("show a file name as given, as text", () => {
    const { queue } = controlledQueue();
    const name = `<img src=x onerror="alert(1)">../../etc/passwd`;
    queue.addFiles([new File(["x"], name, { type: "text/plain" })]);
    const { container } = render(<PendingFileChips queue={queue} />);
    expect(screen.getByText(name)).toBeInTheDocument();
    expect(container.querySelectorAll("img")).toHaveLength(0);
  });
});
