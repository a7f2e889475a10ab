/**
 * The composer's microphone button and its recording dialog: opening starts
 * recording at once; the dialog shows the state as its title, five level
 * bars, the elapsed time, pause/resume, delete (cancel) and "Send", which
 * stops and hands the file to the composer. Clicking outside cancels.
 */
import { useEffect, useState } from "react";
import { Dialog as DialogPrimitive } from "radix-ui";
import { Mic, Pause, Play, SendHorizontal, Trash2, X } from "lucide-react";
import { cn } from "../../components/cn";
import { elapsedLabel } from "./recorder-texts";
import { useVoiceRecorder } from "./use-voice-recorder";
import type { RecordingState } from "./voice-recorder";

const TITLES: Record<RecordingState, string> = { recording: "Recording...", paused: "Paused", idle: "Voice Message" };
const HINTS: Record<RecordingState, string> = {
  recording: "Click pause to pause recording",
  paused: "Click play to resume recording",
  idle: "Click send to add voice message",
};

export interface VoiceRecorderButtonProps {
  /** Receives the finished recording (the composer adds it to its pending files). */
  onRecorded(file: File): void;
  disabled?: boolean;
}

export function VoiceRecorderButton({ onRecorded, disabled = false }: VoiceRecorderButtonProps) {
  const [open, setOpen] = useState(false);
  return (
    <>
      <button
        type="button"
        title="Record voice message"
        aria-label="Record voice message"
        disabled={disabled}
        onClick={() => setOpen(true)}
        className="inline-flex size-8 items-center justify-center rounded-md text-muted-foreground hover:bg-muted hover:text-foreground disabled:opacity-40"
      >
        <Mic className="size-4" />
      </button>
      {open && <VoiceRecorderDialog onClose={() => setOpen(false)} onRecorded={onRecorded} />}
    </>
  );
}

function VoiceRecorderDialog({ onClose, onRecorded }: { onClose(): void; onRecorded(file: File): void }) {
  const { recorder, state } = useVoiceRecorder();
  // Opening the dialog starts recording at once (the hook cancels it when the dialog goes).
  useEffect(() => {
    void recorder.startRecording();
  }, [recorder]);
  const [sending, setSending] = useState(false);
  const { recordingState, duration, error } = state;
  const active = recordingState !== "idle";

  const cancel = () => {
    recorder.cancelRecording();
    onClose();
  };
  const send = async () => {
    setSending(true);
    const file = await recorder.stopRecording();
    setSending(false);
    if (!file) return; // the error (if any) stays in view
    onRecorded(file);
    onClose();
  };

  return (
    <DialogPrimitive.Root open onOpenChange={(next) => (next ? undefined : cancel())}>
      <DialogPrimitive.Portal>
        <DialogPrimitive.Overlay className="fixed inset-0 z-50 bg-overlay backdrop-blur-[2px] animate-fade-in" />
        <DialogPrimitive.Content
          aria-describedby={undefined}
          data-voice-recorder=""
          className="fixed left-1/2 top-1/2 z-50 flex w-[calc(100vw-2rem)] max-w-sm -translate-x-1/2 -translate-y-1/2 flex-col gap-4 rounded-panel border border-border bg-surface-raised p-6 shadow-pop animate-pop-in focus:outline-none"
        >
          <div className="flex items-center justify-between">
            <DialogPrimitive.Title className="text-base font-semibold tracking-tight text-foreground">{TITLES[recordingState]}</DialogPrimitive.Title>
            <DialogPrimitive.Close aria-label="Cancel" title="Cancel" className="rounded-md p-1 text-muted-foreground hover:bg-muted hover:text-foreground">
              <X className="size-4" />
            </DialogPrimitive.Close>
          </div>
          {error && (
            <p role="alert" className="text-sm text-destructive">
              {error}
            </p>
          )}
          <div className="flex items-center justify-center gap-1" aria-hidden data-level-bars="">
            {[0, 1, 2, 3, 4].map((bar) => (
              <span
                key={bar}
                className={cn("h-6 w-1.5 origin-center rounded-full bg-primary", recordingState === "recording" ? "animate-pulse" : "scale-y-25 opacity-40")}
                style={recordingState === "recording" ? { animationDelay: `${bar * 120}ms` } : undefined}
              />
            ))}
          </div>
          <p className="text-center font-mono text-2xl tabular-nums text-foreground" data-voice-timer="">
            {elapsedLabel(duration)}
          </p>
          <div className="flex items-center justify-center gap-2">
            {active && (
              <button
                type="button"
                title={recordingState === "paused" ? "Resume" : "Pause"}
                aria-label={recordingState === "paused" ? "Resume" : "Pause"}
                onClick={() => (recordingState === "paused" ? recorder.resumeRecording() : recorder.pauseRecording())}
                className="inline-flex size-9 items-center justify-center rounded-full border border-border text-foreground hover:bg-muted"
              >
                {recordingState === "paused" ? <Play className="size-4" /> : <Pause className="size-4" />}
              </button>
            )}
            <button
              type="button"
              title="Delete"
              aria-label="Delete"
              onClick={cancel}
              className="inline-flex size-9 items-center justify-center rounded-full border border-border text-muted-foreground hover:bg-muted hover:text-foreground"
            >
              <Trash2 className="size-4" />
            </button>
            <button
              type="button"
              onClick={() => void send()}
              disabled={duration === 0 || sending}
              className="inline-flex h-9 items-center gap-2 rounded-full bg-ink px-4 text-sm font-medium text-ink-foreground hover:bg-ink/88 disabled:opacity-30"
            >
              <SendHorizontal className="size-4" aria-hidden />
              Send
            </button>
          </div>
          <p className="text-center text-xs text-muted-foreground">{HINTS[recordingState]}</p>
        </DialogPrimitive.Content>
      </DialogPrimitive.Portal>
    </DialogPrimitive.Root>
  );
}
