/** Page-side wrapper of the host's updater service (loaded lazily). */
import { Channel, invoke, Resource } from "../invoke";

/** One event of an update download, as the host sends it over the progress channel. */
export type DownloadEvent =
  | { event: "Started"; data: { contentLength?: number } }
  | { event: "Progress"; data: { chunkLength?: number } }
  | { event: "Finished"; data?: Record<string, never> };

/** What `updater/check` answers when a newer version is offered. */
export interface UpdateMetadata {
  rid: number;
  currentVersion: string;
  version: string;
  date?: string | null;
  body?: string | null;
  rawJson: Record<string, unknown>;
}

/** A pending update held by the host and named by its resource handle. */
export class Update extends Resource {
  readonly currentVersion: string;
  readonly version: string;
  readonly date: string | undefined;
  readonly body: string | undefined;
  readonly rawJson: Record<string, unknown>;

  constructor(metadata: UpdateMetadata) {
    super(metadata.rid);
    this.currentVersion = metadata.currentVersion;
    this.version = metadata.version;
    this.date = metadata.date ?? undefined;
    this.body = metadata.body ?? undefined;
    this.rawJson = metadata.rawJson;
  }

  /** Downloads, verifies and installs the update; settles when installation is done. */
  async downloadAndInstall(onEvent?: (event: DownloadEvent) => void): Promise<void> {
    const channel = new Channel<DownloadEvent>(onEvent);
    await invoke("updater/download-and-install", { onEvent: channel, rid: this.rid });
  }

  /** Downloads only; answers the resource handle of the downloaded bytes. */
  async download(onEvent?: (event: DownloadEvent) => void): Promise<Resource> {
    const channel = new Channel<DownloadEvent>(onEvent);
    const bytesRid = await invoke<number>("updater/download", { onEvent: channel, rid: this.rid });
    return new Resource(bytesRid);
  }

  /** Verifies and installs bytes fetched earlier with `download`. */
  async install(bytes: Resource): Promise<void> {
    await invoke("updater/install", { rid: this.rid, bytesRid: bytes.rid });
  }
}

/** Asks the update service for a newer version; null when there is none. */
export async function check(): Promise<Update | null> {
  const metadata = await invoke<UpdateMetadata | null>("updater/check");
  return metadata ? new Update(metadata) : null;
}
