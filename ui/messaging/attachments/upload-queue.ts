/**
 * The pending files of one composer and their uploads, one file at a time in
 * queue order. Free of React: views read it through `subscribe`/`snapshot`.
 * A failed upload stops the run at that file; the next `uploadAll` re-sends
 * only the files not uploaded yet.
 */
import type { Attachment } from "../store";
import { errorMessage } from "../../shared/error-message";

export type PendingStatus = "idle" | "uploading" | "success" | "error";

export interface PendingFile {
  id: string;
  file: File;
  name: string;
  size: number;
  status: PendingStatus;
  previewUrl: string;
  error?: string;
  attachment?: Attachment;
}

export type UploadTargetType = "channel" | "dm" | "thread" | "task-card";

export interface UploadTarget {
  type: UploadTargetType;
  targetId: string;
}

export interface QueueSnapshot {
  files: readonly PendingFile[];
  isUploading: boolean;
}

export interface QueueDeps {
  /** Uploads one file and answers its attachment. */
  upload(file: File, target: UploadTarget, token: string): Promise<Attachment>;
  createPreview(file: File): string;
  releasePreview(url: string): void;
  newId(): string;
}

export function browserQueueDeps(upload: QueueDeps["upload"]): QueueDeps {
  return {
    upload,
    createPreview: (file) => URL.createObjectURL(file),
    releasePreview: (url) => URL.revokeObjectURL(url),
    newId: () => crypto.randomUUID(),
  };
}

export class UploadQueue {
  private state: QueueSnapshot = { files: [], isUploading: false };
  private readonly listeners = new Set<() => void>();

  constructor(private readonly deps: QueueDeps) {}

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  snapshot = (): QueueSnapshot => this.state;

  /** The attachments of the files uploaded so far, in queue order. */
  readyAttachments(): Attachment[] {
    return this.state.files.flatMap((f) => (f.status === "success" && f.attachment ? [f.attachment] : []));
  }

  addFiles(files: Iterable<unknown>): void {
    const added: PendingFile[] = [];
    for (const file of files) {
      if (!(file instanceof File)) continue;
      added.push({ id: this.deps.newId(), file, name: file.name, size: file.size, status: "idle", previewUrl: this.deps.createPreview(file) });
    }
    if (added.length > 0) this.set({ files: [...this.state.files, ...added] });
  }

  /** Drops a file and releases its preview; a file being uploaded stays. */
  removeFile(id: string): void {
    const file = this.state.files.find((f) => f.id === id);
    if (!file || file.status === "uploading") return;
    this.deps.releasePreview(file.previewUrl);
    this.set({ files: this.state.files.filter((f) => f.id !== id) });
  }

  /** Drops the files already uploaded (their message went out); files added meanwhile stay. */
  clearUploaded(): void {
    const sent = this.state.files.filter((f) => f.status === "success");
    if (sent.length === 0) return;
    for (const f of sent) this.deps.releasePreview(f.previewUrl);
    this.set({ files: this.state.files.filter((f) => f.status !== "success") });
  }

  clear(): void {
    for (const f of this.state.files) this.deps.releasePreview(f.previewUrl);
    this.set({ files: [] });
  }

  /** Uploads every file not uploaded yet, in order; answers all attachments in queue order. */
  async uploadAll(target: UploadTarget, token: string | null | undefined): Promise<Attachment[]> {
    if (!token) throw new Error("Missing access token for uploads");
    if (this.state.files.length === 0) return [];
    this.set({ isUploading: true });
    const attachments: Attachment[] = [];
    try {
      for (const { id } of [...this.state.files]) {
        const entry = this.state.files.find((f) => f.id === id);
        if (!entry) continue;
        if (entry.status === "success" && entry.attachment) {
          attachments.push(entry.attachment);
          continue;
        }
        this.update(id, { status: "uploading", error: undefined });
        try {
          const attachment = await this.deps.upload(entry.file, target, token);
          this.update(id, { status: "success", attachment });
          attachments.push(attachment);
        } catch (error) {
          const text = errorMessage(error, "Upload failed");
          this.update(id, { status: "error", error: text });
          throw error instanceof Error ? error : new Error(text);
        }
      }
      return attachments;
    } finally {
      this.set({ isUploading: false });
    }
  }

  private update(id: string, change: Partial<PendingFile>): void {
    this.set({ files: this.state.files.map((f) => (f.id === id ? { ...f, ...change } : f)) });
  }

  private set(change: Partial<QueueSnapshot>): void {
    this.state = { ...this.state, ...change };
    for (const listener of [...this.listeners]) listener();
  }
}
