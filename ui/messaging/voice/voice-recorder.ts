/**
 * The voice recorder: idle → recording → paused (browser only) → recording →
 * idle, with a whole-second timer and an error text. Inside the desktop host
 * it records through the host's microphone recorder into a WAV file; in a
 * browser through getUserMedia and MediaRecorder. Free of React: the hook in
 * use-voice-recorder.ts subscribes to it.
 */
import { failureText, nativeStartError, NO_FORMAT, pickWebFormat, voiceFileName, webStartError } from "./recorder-texts";

const LOG = "[VoiceRecorder]";

export type RecordingState = "idle" | "recording" | "paused";

export interface RecorderSnapshot {
  recordingState: RecordingState;
  /** Whole seconds recorded. */
  duration: number;
  error: string | null;
}

/** The desktop host's recorder (ui/platform/recorder.ts). */
export interface NativeRecording {
  kind: "native";
  start(): Promise<void>;
  /** The finished WAV file's path, or "" when nothing was recorded. */
  stop(): Promise<string>;
  /** A URL the page can fetch a local file through. */
  fileUrl(path: string): string;
  fetch: typeof fetch;
}

/** The subset of MediaRecorder the recorder uses. */
export interface MediaRecorderLike {
  readonly mimeType: string;
  readonly state: "inactive" | "recording" | "paused";
  ondataavailable: ((event: { data: Blob }) => void) | null;
  onstop: (() => void) | null;
  start(timesliceMs?: number): void;
  stop(): void;
  pause(): void;
  resume(): void;
}

export interface WebRecording {
  kind: "web";
  getMicrophone(): Promise<MediaStream>;
  isTypeSupported(type: string): boolean;
  createRecorder(stream: MediaStream, mimeType: string): MediaRecorderLike;
}

export interface RecorderClock {
  now(): number;
  setInterval(tick: () => void, ms: number): unknown;
  clearInterval(handle: unknown): void;
}

const systemClock: RecorderClock = {
  now: () => Date.now(),
  setInterval: (tick, ms) => setInterval(tick, ms),
  clearInterval: (handle) => clearInterval(handle as ReturnType<typeof setInterval>),
};

interface WebSession {
  stream: MediaStream;
  recorder: MediaRecorderLike;
  chunks: Blob[];
  type: string;
}

export class VoiceRecorder {
  #engine: NativeRecording | WebRecording;
  #clock: RecorderClock;
  #snapshot: RecorderSnapshot = { recordingState: "idle", duration: 0, error: null };
  #listeners = new Set<() => void>();
  #timer: unknown = null;
  #web: WebSession | null = null;
  /** Bumped by every stop and cancel, so a start still under way knows it was abandoned. */
  #attempt = 0;
  #starting = false;

  constructor(engine: NativeRecording | WebRecording, clock: RecorderClock = systemClock) {
    this.#engine = engine;
    this.#clock = clock;
  }

  get kind(): "native" | "web" {
    return this.#engine.kind;
  }

  snapshot = (): RecorderSnapshot => this.#snapshot;

  subscribe = (listener: () => void): (() => void) => {
    this.#listeners.add(listener);
    return () => this.#listeners.delete(listener);
  };

  #set(change: Partial<RecorderSnapshot>): void {
    this.#snapshot = { ...this.#snapshot, ...change };
    for (const listener of this.#listeners) listener();
  }

  #startTimer(): void {
    this.#stopTimer();
    this.#timer = this.#clock.setInterval(() => this.#set({ duration: this.#snapshot.duration + 1 }), 1000);
  }

  #stopTimer(): void {
    if (this.#timer !== null) this.#clock.clearInterval(this.#timer);
    this.#timer = null;
  }

  async startRecording(): Promise<void> {
    if (this.#starting || this.#snapshot.recordingState !== "idle") return;
    this.#starting = true;
    const attempt = ++this.#attempt;
    this.#set({ error: null });
    try {
      if (this.#engine.kind === "native") await this.#startNative(this.#engine, attempt);
      else await this.#startWeb(this.#engine, attempt);
    } finally {
      this.#starting = false;
    }
  }

  async #startNative(engine: NativeRecording, attempt: number): Promise<void> {
    try {
      await engine.start();
    } catch (error) {
      console.error(`${LOG} Failed to start recording:`, error);
      if (attempt === this.#attempt) this.#set({ recordingState: "idle", error: nativeStartError(error) });
      return;
    }
    if (attempt !== this.#attempt) {
      // Cancelled while the host was starting: end that recording too.
      await engine.stop().catch(() => "");
      return;
    }
    this.#set({ recordingState: "recording", duration: 0 });
    this.#startTimer();
  }

  async #startWeb(engine: WebRecording, attempt: number): Promise<void> {
    let stream: MediaStream | null = null;
    try {
      stream = await engine.getMicrophone();
      if (attempt !== this.#attempt) {
        stopTracks(stream);
        return;
      }
      const type = pickWebFormat((candidate) => engine.isTypeSupported(candidate));
      if (!type) throw new Error(NO_FORMAT);
      const recorder = engine.createRecorder(stream, type);
      const session: WebSession = { stream, recorder, chunks: [], type };
      recorder.ondataavailable = (event) => {
        if (event.data.size > 0) session.chunks.push(event.data);
      };
      recorder.start(1000);
      this.#web = session;
    } catch (error) {
      console.error(`${LOG} Failed to start recording:`, error);
      if (stream) stopTracks(stream);
      if (attempt === this.#attempt) this.#set({ recordingState: "idle", error: webStartError(error) });
      return;
    }
    this.#set({ recordingState: "recording", duration: 0 });
    this.#startTimer();
  }

  pauseRecording(): void {
    if (this.#engine.kind === "native") {
      console.warn(`${LOG} Pausing is not supported by the desktop recorder`);
      return;
    }
    if (this.#snapshot.recordingState !== "recording" || !this.#web) return;
    this.#web.recorder.pause();
    this.#stopTimer();
    this.#set({ recordingState: "paused" });
  }

  resumeRecording(): void {
    if (this.#engine.kind === "native") {
      console.warn(`${LOG} Resuming is not supported by the desktop recorder`);
      return;
    }
    if (this.#snapshot.recordingState !== "paused" || !this.#web) return;
    this.#web.recorder.resume();
    this.#set({ recordingState: "recording" });
    this.#startTimer();
  }

  /** Ends the recording and answers its file, or null when there is none. */
  async stopRecording(): Promise<File | null> {
    this.#attempt += 1;
    if (this.#engine.kind === "native") return this.#stopNative(this.#engine);
    return this.#stopWeb();
  }

  async #stopNative(engine: NativeRecording): Promise<File | null> {
    try {
      const path = await engine.stop();
      this.#stopTimer();
      this.#set({ recordingState: "idle", duration: 0 });
      if (!path) return null;
      const response = await engine.fetch(engine.fileUrl(path));
      if (!response.ok) throw new Error(`the recording could not be read (status ${response.status})`);
      const blob = await response.blob();
      return new File([blob], voiceFileName("native", this.#clock.now()), { type: "audio/wav" });
    } catch (error) {
      console.error(`${LOG} Failed to save recording:`, error);
      this.#stopTimer();
      this.#set({ recordingState: "idle", duration: 0, error: `Failed to save recording: ${failureText(error) || "Unknown error"}` });
      return null;
    }
  }

  #stopWeb(): Promise<File | null> {
    const session = this.#web;
    this.#web = null;
    this.#stopTimer();
    if (!session) {
      this.#set({ recordingState: "idle", duration: 0 });
      return Promise.resolve(null);
    }
    return new Promise((resolve) => {
      session.recorder.onstop = () => {
        const type = session.recorder.mimeType || session.type || "audio/webm";
        const blob = new Blob(session.chunks, { type });
        stopTracks(session.stream);
        this.#set({ recordingState: "idle", duration: 0 });
        resolve(blob.size > 0 ? new File([blob], voiceFileName("web", this.#clock.now()), { type }) : null);
      };
      if (session.recorder.state === "inactive") session.recorder.onstop();
      else session.recorder.stop();
    });
  }

  /** Ends the recording without a file. */
  cancelRecording(): void {
    this.#attempt += 1;
    if (this.#engine.kind === "native") {
      if (this.#snapshot.recordingState !== "idle" || this.#starting) void this.#engine.stop().catch(() => "");
    } else if (this.#web) {
      const session = this.#web;
      this.#web = null;
      session.recorder.ondataavailable = null;
      session.recorder.onstop = null;
      if (session.recorder.state !== "inactive") session.recorder.stop();
      stopTracks(session.stream);
    }
    this.#stopTimer();
    this.#set({ recordingState: "idle", duration: 0, error: null });
  }
}

function stopTracks(stream: MediaStream): void {
  for (const track of stream.getTracks()) track.stop();
}
