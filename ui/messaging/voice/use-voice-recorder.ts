/**
 * The voice recorder of one dialog, chosen once when it is made: the desktop
 * host's native recorder inside the host, the browser's media recorder
 * elsewhere. A recording still running when the view goes away is cancelled.
 */
import { useEffect, useState, useSyncExternalStore } from "react";
import { isDesktopHost } from "../../platform/host";
import { recordingUrl, startRecording, stopRecording } from "../../platform/recorder";
import { VoiceRecorder, type MediaRecorderLike, type NativeRecording, type RecorderSnapshot, type WebRecording } from "./voice-recorder";

function browserRecorder(stream: MediaStream, mimeType: string): MediaRecorderLike {
  const recorder = new MediaRecorder(stream, { mimeType });
  const like: MediaRecorderLike = {
    get mimeType() {
      return recorder.mimeType;
    },
    get state() {
      return recorder.state;
    },
    ondataavailable: null,
    onstop: null,
    start: (timesliceMs) => recorder.start(timesliceMs),
    stop: () => recorder.stop(),
    pause: () => recorder.pause(),
    resume: () => recorder.resume(),
  };
  recorder.ondataavailable = (event) => like.ondataavailable?.(event);
  recorder.onstop = () => like.onstop?.();
  return like;
}

export function platformRecording(): NativeRecording | WebRecording {
  if (isDesktopHost()) {
    return { kind: "native", start: startRecording, stop: stopRecording, fileUrl: recordingUrl, fetch: (...args) => fetch(...args) };
  }
  return {
    kind: "web",
    getMicrophone: async () => {
      if (!navigator.mediaDevices?.getUserMedia) throw new Error("This browser offers no microphone access");
      return navigator.mediaDevices.getUserMedia({ audio: true });
    },
    isTypeSupported: (type) => typeof MediaRecorder !== "undefined" && MediaRecorder.isTypeSupported(type),
    createRecorder: browserRecorder,
  };
}

export function useVoiceRecorder(): { recorder: VoiceRecorder; state: RecorderSnapshot } {
  const [recorder] = useState(() => new VoiceRecorder(platformRecording()));
  const state = useSyncExternalStore(recorder.subscribe, recorder.snapshot);
  useEffect(() => () => recorder.cancelRecording(), [recorder]);
  return { recorder, state };
}
