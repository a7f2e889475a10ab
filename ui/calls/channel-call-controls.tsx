/**
 * The call controls of a channel view: the header's two start buttons, and
 * under the header the call banner and the notice of a failed start or join.
 */
import { Phone, PhoneOff, Video, X } from "lucide-react";
import { useEffect } from "react";
import { useSidebarData } from "../app/sidebar-data";
import { Button } from "../components/button";
import { Spinner } from "../components/spinner";
import { callStatusText, flowForChannel, isBusyPhase, isOwnOrJoined } from "./call-flow";
import type { CallKind } from "./call-record";
import { callController, useCallSnapshot } from "./call-controller-instance";

export function CallHeaderButtons({ channelId }: { channelId: string }) {
  const { callFlow } = useCallSnapshot();
  const busy = isBusyPhase(callFlow.phase);
  const button = (kind: CallKind) => {
    const label = kind === "audio" ? "Start audio call" : "Start video call";
    const starting = callFlow.phase === "starting" && callFlow.kind === kind;
    return (
      <Button
        variant="ghost"
        size="icon-sm"
        title={label}
        aria-label={label}
        disabled={busy}
        data-call-start={kind}
        onClick={() => void callController.startCall(channelId, kind)}
      >
        {starting ? <Spinner /> : kind === "audio" ? <Phone /> : <Video />}
      </Button>
    );
  };
  return (
    <>
      {button("audio")}
      {button("video")}
    </>
  );
}

/** The banner of the channel's active call, and the notice of the last failed start or join here. */
export function ChannelCallBanner({ channelId, loading }: { channelId: string; loading: boolean }) {
  const { currentUserId } = useSidebarData();
  const snapshot = useCallSnapshot();

  // The channel's call is asked for when the channel opens and again when its messages have loaded.
  useEffect(() => {
    if (!loading) void callController.refreshActiveCall(channelId);
  }, [channelId, loading]);

  const call = snapshot.callsByChannel.get(channelId) ?? null;
  const flow = flowForChannel(snapshot.callFlow, call, snapshot.currentCallId, currentUserId);
  const failure = snapshot.failedChannelId === channelId ? snapshot.callFlow.error : null;

  return (
    <>
      {failure && (
        <div role="alert" data-call-failure="" className="flex items-center gap-2 border-b border-destructive/25 bg-destructive-soft px-5 py-2 text-sm text-destructive">
          <PhoneOff className="size-4 shrink-0" aria-hidden />
          <span className="min-w-0 flex-1">
            <span className="font-medium">Call failed: </span>
            {failure}
          </span>
          <Button variant="ghost" size="icon-sm" aria-label="Dismiss" title="Dismiss" onClick={callController.dismissFailure}>
            <X />
          </Button>
        </div>
      )}
      {call && (
        <CallBanner
          kind={call.kind}
          status={callStatusText(flow.phase, call)}
          own={isOwnOrJoined(call, currentUserId)}
          mainDisabled={isBusyPhase(flow.phase) && (flow.phase === "joining" || flow.phase === "connecting")}
          onDecline={() => void callController.declineCall(call)}
          onJoin={() => void callController.joinCall(call)}
        />
      )}
    </>
  );
}

interface CallBannerProps {
  kind: CallKind;
  status: string;
  /** The user placed the call or is in it: "Return" instead of "Decline" and "Join". */
  own: boolean;
  mainDisabled: boolean;
  onDecline(): void;
  onJoin(): void;
}

export function CallBanner({ kind, status, own, mainDisabled, onDecline, onJoin }: CallBannerProps) {
  const Icon = kind === "video" ? Video : Phone;
  return (
    <div className="flex items-center gap-3 border-b border-border bg-accent-soft px-5 py-2" data-call-banner={kind} role="region" aria-label="Call">
      <span className="flex size-8 items-center justify-center rounded-full bg-accent text-accent-foreground">
        <Icon className="size-4" aria-hidden />
      </span>
      <div className="min-w-0 flex-1">
        <p className="text-sm font-semibold">{kind === "video" ? "Video call" : "Audio call"}</p>
        <p className="truncate text-xs text-muted-foreground" data-call-status="">
          {status}
        </p>
      </div>
      {!own && (
        <Button variant="outline" size="sm" onClick={onDecline}>
          Decline
        </Button>
      )}
      <Button variant="accent" size="sm" disabled={mainDisabled} onClick={onJoin}>
        {own ? "Return" : "Join"}
      </Button>
    </div>
  );
}
