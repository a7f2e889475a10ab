/**
 * `CallView`: the layer over the workspace's content while a call is open,
 * with its title, status, End and Cancel/Leave, and the meeting below. In the
 * desktop window, whose web engine has no WebRTC, the meeting is handed to
 * the user's browser and the layer follows the call's state.
 */
import { ExternalLink, MonitorUp, Phone, PhoneOff, Video } from "lucide-react";
import { useEffect } from "react";
import { Button } from "../components/button";
import { Spinner } from "../components/spinner";
import { callStatusText, type CallPhase } from "./call-flow";
import type { Call } from "./call-record";
import type { CallTimingTrace } from "./call-timing";
import { MeetingEmbed } from "./meeting-embed";

export interface CallViewProps {
  call: Call | null;
  authToken: string | null;
  open: boolean;
  phase: CallPhase;
  canEndForEveryone: boolean;
  timing: CallTimingTrace | null;
  /** Inside the desktop window: the meeting opens in the browser instead. */
  handOff: { open(): void } | null;
  onLeave(): void;
  onEndForEveryone(): void;
  onRoomLeft(state: string): void;
  onRoomJoined(): void;
}

export function CallView(props: CallViewProps) {
  const { call, authToken, open, phase, canEndForEveryone } = props;
  if (!open || !call) return null;
  const ending = phase === "leaving" || phase === "ending";
  const status = callStatusText(phase, call);
  const cancel = !authToken || phase === "starting" || phase === "joining";
  const Icon = call.kind === "video" ? Video : Phone;
  return (
    <div className="absolute inset-0 z-40 flex flex-col bg-background" role="dialog" aria-label={call.kind === "video" ? "Video call" : "Audio call"} data-call-view={call.id}>
      <div className="flex h-[60px] shrink-0 items-center gap-3 border-b border-border px-5">
        <span className="flex size-8 items-center justify-center rounded-full bg-accent-soft text-accent">
          <Icon className="size-4" aria-hidden />
        </span>
        <div className="min-w-0 flex-1">
          <h2 className="text-[0.9375rem] font-semibold">{call.kind === "video" ? "Video call" : "Audio call"}</h2>
          <p className="truncate text-xs text-muted-foreground" data-call-view-status="">
            {status}
          </p>
        </div>
        {canEndForEveryone && authToken && (
          <Button variant="outline" size="sm" disabled={ending} onClick={props.onEndForEveryone}>
            <PhoneOff />
            End
          </Button>
        )}
        <Button variant="destructive" size="sm" disabled={ending} onClick={props.onLeave}>
          {cancel ? "Cancel" : "Leave"}
        </Button>
      </div>
      <div className="relative min-h-0 flex-1">
        {authToken ? (
          props.handOff ? (
            <BrowserHandOff call={call} status={status} onOpen={props.handOff.open} onShown={props.onRoomJoined} />
          ) : (
            <MeetingEmbed authToken={authToken} kind={call.kind} timing={props.timing} onRoomJoined={props.onRoomJoined} onRoomLeft={props.onRoomLeft} />
          )
        ) : (
          <div className="flex h-full items-center justify-center gap-2 text-sm text-muted-foreground" role="status">
            <Spinner />
            {status}
          </div>
        )}
      </div>
    </div>
  );
}

/**
 * The desktop window's meeting area: the user is in the call on the service,
 * the audio and video run in the browser, and this view keeps showing the call's state.
 */
function BrowserHandOff({ call, status, onOpen, onShown }: { call: Call; status: string; onOpen(): void; onShown(): void }) {
  useEffect(() => onShown(), [onShown]);
  const inCall = call.participants.filter((entry) => entry.status === "joined").length;
  return (
    <div className="flex h-full flex-col items-center justify-center gap-4 p-8 text-center" data-call-handoff={call.status}>
      <span className="flex size-12 items-center justify-center rounded-full bg-accent-soft text-accent">
        <MonitorUp className="size-5" aria-hidden />
      </span>
      <div className="max-w-md space-y-1">
        <p className="text-sm font-medium">This window cannot carry the call&apos;s audio or video.</p>
        <p className="text-sm text-muted-foreground">
          The desktop app&apos;s web engine has no WebRTC, so the call opens in your browser. This window keeps following the call.
        </p>
      </div>
      <Button variant="accent" onClick={onOpen} data-call-handoff-open="">
        <ExternalLink />
        Open the call in your browser
      </Button>
      <p className="text-xs text-muted-foreground" data-call-handoff-state="">
        {call.status === "live" ? "Live" : "Ringing"} · {status} · {inCall === 1 ? "1 person in the call" : `${inCall} people in the call`}
      </p>
    </div>
  );
}
