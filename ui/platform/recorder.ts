/**
 * The host's microphone recorder (used only inside the desktop host). Failures
 * reject with the host's text, e.g. "Recording is already in progress.".
 */
import { convertFileSrc } from "./invoke";

async function loadWrapper(): Promise<typeof import("./plugins/recorder")> {
  try {
    return await import("./plugins/recorder");
  } catch (error) {
    console.error("[VoiceRecorder] the recorder wrapper could not be loaded", error);
    throw error;
  }
}

export async function startRecording(): Promise<void> {
  await (await loadWrapper()).start();
}

/** Stops recording; answers the WAV file's path, or "" when no recording ran. */
export async function stopRecording(): Promise<string> {
  return (await loadWrapper()).stop();
}

/** The URL through which the page can fetch a finished recording. */
export function recordingUrl(path: string): string {
  return convertFileSrc(path);
}
