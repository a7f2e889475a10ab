/**
 * The voice recorder's fixed texts and the pure rules behind them: which
 * failure text a refused start shows, the recording's file name and type,
 * the recorder format a browser supports, and the timer label.
 */

export const NATIVE_DENIED = "Microphone access denied. Please allow microphone permissions in system settings.";
export const WEB_DENIED = "Microphone access denied. Please allow microphone permissions.";
export const NO_MICROPHONE = "No microphone found. Please connect a microphone.";
export const WEB_START_FAILED = "Failed to start recording. Please try again.";
export const NO_FORMAT = "No supported audio format found";

/** Formats the browser's recorder is asked for, in order of preference. */
export const WEB_FORMATS = ["audio/webm", "audio/webm;codecs=opus", "audio/ogg;codecs=opus", "audio/ogg"] as const;

/** The text of a failure: an error's message, a rejected text, or nothing. */
export function failureText(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === "string") return error;
  return "";
}

/** What the dialog shows when the desktop host refused to start recording. */
export function nativeStartError(error: unknown): string {
  const text = failureText(error);
  const lower = text.toLowerCase();
  if (lower.includes("permission") || lower.includes("denied")) return NATIVE_DENIED;
  if (lower.includes("not found") || lower.includes("no device")) return NO_MICROPHONE;
  return `Failed to start recording: ${text || "Unknown error"}`;
}

/** What the dialog shows when the browser could not start recording. */
export function webStartError(error: unknown): string {
  const name = error instanceof Error || (typeof DOMException !== "undefined" && error instanceof DOMException) ? (error as Error).name : "";
  if (name === "NotAllowedError" || name === "PermissionDeniedError" || name === "SecurityError") return WEB_DENIED;
  if (name === "NotFoundError" || name === "DevicesNotFoundError" || name === "OverconstrainedError") return NO_MICROPHONE;
  if (failureText(error) === NO_FORMAT) return NO_FORMAT;
  return WEB_START_FAILED;
}

/** The first format the browser's recorder supports, or null. */
export function pickWebFormat(isSupported: (type: string) => boolean): string | null {
  return WEB_FORMATS.find((type) => isSupported(type)) ?? null;
}

/** The file a recording becomes: WAV from the desktop host, the web recorder's type under a .webm name. */
export function voiceFileName(kind: "native" | "web", nowMs: number): string {
  return `voice-message-${nowMs}.${kind === "native" ? "wav" : "webm"}`;
}

/** Whole seconds as "m:ss". */
export function elapsedLabel(seconds: number): string {
  const whole = Math.max(0, Math.floor(seconds));
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, "0")}`;
}
