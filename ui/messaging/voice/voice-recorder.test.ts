// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { elapsedLabel, nativeStartError, pickWebFormat, voiceFileName, webStartError } from "./recorder-texts";
import { VoiceRecorder, type MediaRecorderLike, type NativeRecording, type WebRecording } from "./voice-recorder";

describe("recorder texts", () => {
  it.each([
    ["Microphone permission was refused", "Microphone access denied. Please allow microphone permissions in system settings."],
    ["Access DENIED by the system", "Microphone access denied. Please allow microphone permissions in system settings."],
    ["Input device not found", "No microphone found. Please connect a microphone."],
    ["no device", "No microphone found. Please connect a microphone."],
    ["Recording is already in progress.", "Failed to start recording: Recording is already in progress."],
    [new Error("pulse went away"), "Failed to start recording: pulse went away"],
    [undefined, "Failed to start recording: Unknown error"],
  ])("desktop start failure %j shows %j", (error, text) => {
    expect(nativeStartError(error)).toBe(text);
  });

  const named = (name: string) => Object.assign(new Error("x"), { name });
  it.each([
    [named("NotAllowedError"), "Microphone access denied. Please allow microphone permissions."],
    [named("NotFoundError"), "No microphone found. Please connect a microphone."],
    [new Error("No supported audio format found"), "No supported audio format found"],
    [named("AbortError"), "Failed to start recording. Please try again."],
    ["weird", "Failed to start recording. Please try again."],
  ])("browser start failure %j shows %j", (error, text) => {
    expect(webStartError(error)).toBe(text);
  });

  it.each([
    [["audio/webm", "audio/ogg"], "audio/webm"],
    [["audio/ogg;codecs=opus", "audio/ogg"], "audio/ogg;codecs=opus"],
    [["audio/ogg"], "audio/ogg"],
    [["audio/mp4"], null],
  ])("with %j supported the recorder takes %j", (supported, chosen) => {
    expect(pickWebFormat((type) => supported.includes(type))).toBe(chosen);
  });

  it.each([
    [0, "0:00"],
    [7, "0:07"],
    [65, "1:05"],
    [600, "10:00"],
  ])("%i s reads %s", (seconds, label) => {
    expect(elapsedLabel(seconds)).toBe(label);
  });

  it("names recordings by kind and time", () => {
    expect(voiceFileName("native", 1234)).toBe("voice-message-1234.wav");
    expect(voiceFileName("web", 1234)).toBe("voice-message-1234.webm");
  });
});

/** The bytes of a file as text (jsdom's File has no text(); its reader needs real timers). */
function contents(file: File | null): Promise<string> {
  vi.useRealTimers();
  return new Promise((resolve, reject) => {
    if (!file) return reject(new Error("no file"));
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error);
    reader.readAsText(file);
  });
}

/** A media recorder that delivers what the test hands it. */
class FakeMediaRecorder implements MediaRecorderLike {
  state: "inactive" | "recording" | "paused" = "inactive";
  ondataavailable: ((event: { data: Blob }) => void) | null = null;
  onstop: (() => void) | null = null;
  constructor(readonly mimeType: string) {}
  start() {
    this.state = "recording";
  }
  pause() {
    this.state = "paused";
  }
  resume() {
    this.state = "recording";
  }
  stop() {
    this.state = "inactive";
    queueMicrotask(() => this.onstop?.());
  }
  deliver(bytes: string) {
    this.ondataavailable?.({ data: new Blob([bytes]) });
  }
}

function webEngine(options: { refuse?: Error; supported?: string[]; producedType?: string } = {}) {
  const stopped: string[] = [];
  const recorders: FakeMediaRecorder[] = [];
  const stream = { getTracks: () => [{ stop: () => stopped.push("track") }] } as unknown as MediaStream;
  const engine: WebRecording = {
    kind: "web",
    getMicrophone: () => (options.refuse ? Promise.reject(options.refuse) : Promise.resolve(stream)),
    isTypeSupported: (type) => (options.supported ?? ["audio/webm"]).includes(type),
    createRecorder: (_stream, type) => {
      const recorder = new FakeMediaRecorder(options.producedType ?? type);
      recorders.push(recorder);
      return recorder;
    },
  };
  return { engine, stopped, recorders };
}

function nativeEngine(overrides: Partial<NativeRecording> = {}) {
  const calls: string[] = [];
  const engine: NativeRecording = {
    kind: "native",
    start: vi.fn(async () => {
      calls.push("start");
    }),
    stop: vi.fn(async () => {
      calls.push("stop");
      return "/data/recordings/20261216151500.wav";
    }),
    fileUrl: (path) => `orbisk-file://localhost${path}`,
    // jsdom's File only takes jsdom's Blob, so the answer hands one over directly.
    fetch: vi.fn(async () => ({ ok: true, status: 200, blob: async () => new Blob(["RIFFwav"]) }) as Response),
    ...overrides,
  };
  return { engine, calls };
}

describe("VoiceRecorder", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(50_000);
    vi.spyOn(console, "error").mockImplementation(() => {});
    vi.spyOn(console, "warn").mockImplementation(() => {});
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it("counts whole seconds, holds them while paused and goes on from there", async () => {
    const { engine } = webEngine();
    const recorder = new VoiceRecorder(engine);
    await recorder.startRecording();
    expect(recorder.snapshot()).toEqual({ recordingState: "recording", duration: 0, error: null });
    await vi.advanceTimersByTimeAsync(7_400);
    recorder.pauseRecording();
    expect(recorder.snapshot()).toMatchObject({ recordingState: "paused", duration: 7 });
    await vi.advanceTimersByTimeAsync(5_000);
    expect(recorder.snapshot().duration).toBe(7);
    recorder.resumeRecording();
    await vi.advanceTimersByTimeAsync(1_000);
    expect(recorder.snapshot()).toMatchObject({ recordingState: "recording", duration: 8 });
  });

  it("stops a browser recording into a .webm-named file of the recorder's own type", async () => {
    const { engine, stopped, recorders } = webEngine({ producedType: "audio/ogg;codecs=opus" });
    const recorder = new VoiceRecorder(engine);
    await recorder.startRecording();
    recorders[0]?.deliver("abc");
    recorders[0]?.deliver("");
    recorders[0]?.deliver("de");
    await vi.advanceTimersByTimeAsync(2_000);
    const file = await recorder.stopRecording();
    expect(file?.name).toBe("voice-message-52000.webm");
    expect(file?.type).toBe("audio/ogg;codecs=opus");
    expect(await contents(file)).toBe("abcde");
    expect(stopped).toEqual(["track"]);
    expect(recorder.snapshot()).toEqual({ recordingState: "idle", duration: 0, error: null });
  });

  it("cancelling drops the chunks, releases the microphone and leaves no file", async () => {
    const { engine, stopped, recorders } = webEngine();
    const recorder = new VoiceRecorder(engine);
    await recorder.startRecording();
    recorders[0]?.deliver("abc");
    await vi.advanceTimersByTimeAsync(3_000);
    recorder.cancelRecording();
    expect(stopped).toEqual(["track"]);
    expect(recorders[0]?.state).toBe("inactive");
    expect(recorder.snapshot()).toEqual({ recordingState: "idle", duration: 0, error: null });
    await vi.advanceTimersByTimeAsync(3_000);
    expect(recorder.snapshot().duration).toBe(0);
  });

  it.each([
    [{ refuse: Object.assign(new Error("no"), { name: "NotAllowedError" }) }, "Microphone access denied. Please allow microphone permissions."],
    [{ supported: [] }, "No supported audio format found"],
  ])("a browser start that fails (%j) stays idle with its text", async (options, text) => {
    const { engine, stopped } = webEngine(options);
    const recorder = new VoiceRecorder(engine);
    await recorder.startRecording();
    expect(recorder.snapshot()).toEqual({ recordingState: "idle", duration: 0, error: text });
    if (!("refuse" in options)) expect(stopped).toEqual(["track"]);
  });

  it("records through the desktop host into a WAV file fetched from the path it answers", async () => {
    const { engine, calls } = nativeEngine();
    const recorder = new VoiceRecorder(engine);
    await recorder.startRecording();
    recorder.pauseRecording();
    expect(recorder.snapshot().recordingState).toBe("recording");
    await vi.advanceTimersByTimeAsync(2_000);
    expect(recorder.snapshot().duration).toBe(2);
    const file = await recorder.stopRecording();
    expect(calls).toEqual(["start", "stop"]);
    expect(engine.fetch).toHaveBeenCalledWith("orbisk-file://localhost/data/recordings/20261216151500.wav");
    expect(file?.name).toBe("voice-message-52000.wav");
    expect(file?.type).toBe("audio/wav");
    expect(await contents(file)).toBe("RIFFwav");
  });

  it.each([
    ["an empty path", { stop: async () => "" }, null],
    ["a refused stop", { stop: () => Promise.reject("Recorder crashed") }, "Failed to save recording: Recorder crashed"],
    ["an unreadable file", { fetch: async () => new Response("", { status: 404 }) }, "Failed to save recording: the recording could not be read (status 404)"],
  ])("a desktop stop with %s gives no file", async (_case, overrides, error) => {
    const { engine } = nativeEngine(overrides as Partial<NativeRecording>);
    const recorder = new VoiceRecorder(engine);
    await recorder.startRecording();
    await vi.advanceTimersByTimeAsync(1_000);
    expect(await recorder.stopRecording()).toBeNull();
    expect(recorder.snapshot()).toEqual({ recordingState: "idle", duration: 0, error });
  });

  it("a desktop start refused by the host stays idle with the mapped text", async () => {
    const { engine } = nativeEngine({ start: () => Promise.reject("Recording is already in progress.") });
    const recorder = new VoiceRecorder(engine);
    await recorder.startRecording();
    expect(recorder.snapshot()).toEqual({ recordingState: "idle", duration: 0, error: "Failed to start recording: Recording is already in progress." });
  });

  it("cancel while the host is still starting ends that recording and stays idle", async () => {
    let started: () => void = () => {};
    const { engine, calls } = nativeEngine({ start: () => new Promise<void>((resolve) => (started = resolve)) });
    const recorder = new VoiceRecorder(engine);
    const starting = recorder.startRecording();
    recorder.cancelRecording();
    started();
    await starting;
    expect(recorder.snapshot().recordingState).toBe("idle");
    expect(calls.filter((c) => c === "stop").length).toBeGreaterThanOrEqual(1);
  });
});
