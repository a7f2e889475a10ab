/**
 * The audio player of audio attachments and voice messages: Play/Pause, a
 * 48-bar waveform on a canvas (live from an analyser while playing audio of
 * the page's own origin, else a still pattern) that seeks where it is
 * clicked, the time, and mute and volume. It plays the transcoded file once
 * there is one; a new file gives a new player (the caller keys it by file).
 */
import { useCallback, useEffect, useRef, useState, type MouseEvent } from "react";
import { Pause, Play, Volume2, VolumeX } from "lucide-react";
import type { Attachment } from "../store";
import { playbackSource } from "./attachment-kinds";
import { formatFileSize } from "./sizes";
import { BAR_COUNT, BAR_GAP, BAR_WIDTH, firstBarX, isPlayedBar, isSameOrigin, liveHeights, seekFraction, stillHeights, timeLabel, toggledVolume, waveColors } from "./waveform";

const LOG = "[CustomAudioPlayer]";

interface Analysis {
  context: AudioContext;
  analyser: AnalyserNode;
  bins: Uint8Array<ArrayBuffer>;
}

function drawWave(canvas: HTMLCanvasElement, playedFraction: number, bins: Uint8Array | null): void {
  const width = canvas.clientWidth;
  const height = canvas.clientHeight;
  if (width === 0 || height === 0) return;
  const ratio = window.devicePixelRatio || 1;
  if (canvas.width !== Math.round(width * ratio) || canvas.height !== Math.round(height * ratio)) {
    canvas.width = Math.round(width * ratio);
    canvas.height = Math.round(height * ratio);
  }
  const context = canvas.getContext("2d");
  if (!context) return;
  context.setTransform(ratio, 0, 0, ratio, 0, 0);
  context.clearRect(0, 0, width, height);
  const colors = waveColors(document.documentElement.classList.contains("dark"));
  const heights = bins ? liveHeights(bins, height) : stillHeights(height);
  const left = firstBarX(width);
  for (let i = 0; i < BAR_COUNT; i += 1) {
    const bar = Math.min(heights[i] as number, height);
    context.fillStyle = isPlayedBar(i, playedFraction) ? colors.played : colors.unplayed;
    context.fillRect(left + i * (BAR_WIDTH + BAR_GAP), (height - bar) / 2, BAR_WIDTH, bar);
  }
}

export function AudioPlayer({ attachment }: { attachment: Attachment }) {
  const source = playbackSource(attachment);
  return <Player key={source.url} url={source.url} type={source.type} name={attachment.name} size={attachment.size} />;
}

function Player({ url, type, name, size }: { url: string; type: string; name: string; size: number }) {
  const audioRef = useRef<HTMLAudioElement>(null);
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const analysis = useRef<Analysis | null>(null);
  const analysisTried = useRef(false);
  const [ready, setReady] = useState(false);
  const [failed, setFailed] = useState(false);
  const [playing, setPlaying] = useState(false);
  const [duration, setDuration] = useState(Number.NaN);
  const [currentTime, setCurrentTime] = useState(0);
  const [volume, setVolume] = useState(1);
  const lastVolume = useRef(1);

  /** Bumped when the drawing must be made again though nothing played: a new theme or size. */
  const [redraws, setRedraws] = useState(0);

  const playedFraction = Number.isFinite(duration) && duration > 0 ? Math.min(currentTime / duration, 1) : 0;

  // The colours follow the theme and the bars the canvas's size: draw again when either changes.
  useEffect(() => {
    const redraw = () => setRedraws((n) => n + 1);
    const theme = new MutationObserver(redraw);
    theme.observe(document.documentElement, { attributes: true, attributeFilter: ["class"] });
    const size = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(redraw);
    if (canvasRef.current) size?.observe(canvasRef.current);
    return () => {
      theme.disconnect();
      size?.disconnect();
    };
  }, []);

  // The still waveform, drawn again whenever the position or the play state changes.
  useEffect(() => {
    const canvas = canvasRef.current;
    if (canvas && !(playing && analysis.current)) drawWave(canvas, playedFraction, null);
  }, [playedFraction, playing, redraws]);

  // The live waveform: one frame after another while playing with an analyser.
  useEffect(() => {
    const live = analysis.current;
    const canvas = canvasRef.current;
    const audio = audioRef.current;
    if (!playing || !live || !canvas || !audio) return;
    let frame = 0;
    const draw = () => {
      live.analyser.getByteFrequencyData(live.bins);
      const fraction = Number.isFinite(audio.duration) && audio.duration > 0 ? audio.currentTime / audio.duration : 0;
      drawWave(canvas, fraction, live.bins);
      frame = requestAnimationFrame(draw);
    };
    frame = requestAnimationFrame(draw);
    return () => cancelAnimationFrame(frame);
  }, [playing]);

  useEffect(
    () => () => {
      void analysis.current?.context.close().catch(() => undefined);
      analysis.current = null;
    },
    [],
  );

  const startAnalysis = useCallback((audio: HTMLAudioElement) => {
    if (analysisTried.current) return;
    analysisTried.current = true;
    if (!isSameOrigin(url, window.location.origin)) {
      console.info(`${LOG} Skipping Web Audio API initialization for cross-origin audio`);
      return;
    }
    try {
      const context = new AudioContext();
      const analyser = context.createAnalyser();
      analyser.fftSize = 256;
      analyser.smoothingTimeConstant = 0.8;
      context.createMediaElementSource(audio).connect(analyser);
      analyser.connect(context.destination);
      analysis.current = { context, analyser, bins: new Uint8Array(analyser.frequencyBinCount) };
    } catch (error) {
      console.warn(`${LOG} Failed to initialize Web Audio API (will use fallback):`, error);
    }
  }, [url]);

  const togglePlay = async () => {
    const audio = audioRef.current;
    if (!audio) return;
    if (!audio.paused) {
      audio.pause();
      return;
    }
    startAnalysis(audio);
    const context = analysis.current?.context;
    if (context?.state === "suspended") {
      console.info(`${LOG} Resuming suspended AudioContext`);
      await context.resume().catch(() => undefined);
    }
    try {
      await audio.play();
    } catch (error) {
      console.error("Audio playback error:", url, type, error);
    }
  };

  const seek = (event: MouseEvent<HTMLCanvasElement>) => {
    const audio = audioRef.current;
    if (!audio || !Number.isFinite(audio.duration)) return;
    const box = event.currentTarget.getBoundingClientRect();
    audio.currentTime = seekFraction(event.clientX - box.left, box.width) * audio.duration;
    setCurrentTime(audio.currentTime);
  };

  const changeVolume = (next: number) => {
    const audio = audioRef.current;
    if (audio) audio.volume = next;
    if (next > 0) lastVolume.current = next;
    setVolume(next);
  };

  const loadFailed = (error: unknown) => {
    setFailed(true);
    console.error("Audio playback error:", url, type, error);
  };

  const muted = volume === 0;
  const controlClass = "inline-flex size-8 shrink-0 items-center justify-center rounded-full disabled:opacity-40";

  return (
    <div className="flex w-96 max-w-full items-center gap-2 rounded-xl border border-border bg-surface px-2 py-1.5" data-attachment="audio" data-audio-src={url}>
      <audio
        ref={audioRef}
        preload="metadata"
        crossOrigin="anonymous"
        onLoadedMetadata={(event) => {
          setDuration(event.currentTarget.duration);
          setReady(true);
        }}
        onDurationChange={(event) => setDuration(event.currentTarget.duration)}
        onTimeUpdate={(event) => setCurrentTime(event.currentTarget.currentTime)}
        onPlay={() => setPlaying(true)}
        onPause={() => setPlaying(false)}
        onEnded={(event) => {
          event.currentTarget.currentTime = 0;
          setCurrentTime(0);
          setPlaying(false);
        }}
        onVolumeChange={(event) => setVolume(event.currentTarget.muted ? 0 : event.currentTarget.volume)}
        onError={(event) => loadFailed(event.currentTarget.error)}
      >
        <source src={url} type={type || undefined} onError={() => loadFailed(audioRef.current?.error ?? new Error("The file could not be loaded"))} />
      </audio>
      <button
        type="button"
        onClick={() => void togglePlay()}
        disabled={!ready || failed}
        title={playing ? "Pause" : "Play"}
        aria-label={playing ? "Pause" : "Play"}
        className={`${controlClass} bg-accent text-accent-foreground`}
      >
        {playing ? <Pause className="size-4" /> : <Play className="size-4 translate-x-px" />}
      </button>
      <canvas ref={canvasRef} onClick={seek} className="h-8 min-w-0 flex-1 cursor-pointer" aria-label={`Waveform of ${name}`} role="img" />
      <span className="w-10 shrink-0 text-right text-xs tabular-nums text-muted-foreground" data-audio-time="">
        {failed ? "0:00" : timeLabel({ currentTime, duration, playing })}
      </span>
      <button
        type="button"
        onClick={() => changeVolume(toggledVolume(volume, lastVolume.current))}
        title={muted ? "Unmute" : "Mute"}
        aria-label={muted ? "Unmute" : "Mute"}
        className={`${controlClass} text-muted-foreground hover:bg-muted hover:text-foreground`}
      >
        {muted ? <VolumeX className="size-4" /> : <Volume2 className="size-4" />}
      </button>
      <input
        type="range"
        min={0}
        max={1}
        step={0.01}
        value={volume}
        onChange={(event) => changeVolume(Number(event.currentTarget.value))}
        aria-label="Volume"
        title="Volume"
        className="w-16 shrink-0 accent-accent"
      />
      <span className="sr-only">
        {name}, {formatFileSize(size)}
      </span>
    </div>
  );
}
