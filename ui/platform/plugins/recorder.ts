/** Page-side wrapper of the host's microphone recorder (loaded lazily). */
import { invoke } from "../invoke";

/** Starts recording the default input device into a WAV file. */
export async function start(): Promise<void> {
  await invoke("recorder/start");
}

/** Stops the recording; answers the finished file's path, or an empty text when none ran. */
export async function stop(): Promise<string> {
  return (await invoke<string | null>("recorder/stop")) ?? "";
}
