/**
 * `MeetingEmbed`: the RealtimeKit room of one call inside the call layer. The
 * client and its interface elements are loaded when the first call opens. A
 * development token of orbisk-service has no meeting service behind it: the
 * embed says so instead of starting the client.
 */
import { TriangleAlert } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { Spinner } from "../components/spinner";
import type { CallKind } from "./call-record";
import type { CallTimingTrace } from "./call-timing";
import { isDevelopmentToken, MeetingRoom, type MeetingLike } from "./meeting-room";

import type { Meeting } from "./realtimekit-room";

type RoomModule = typeof import("./realtimekit-room");

export const NO_MEETING_SERVICE = "No meeting service is configured: this call has no audio or video.";

export interface MeetingEmbedProps {
  authToken: string;
  kind: CallKind;
  timing: CallTimingTrace | null;
  onRoomJoined(): void;
  onRoomLeft(state: string): void;
}

export function MeetingEmbed(props: MeetingEmbedProps) {
  if (isDevelopmentToken(props.authToken)) return <DevelopmentMeeting onRoomJoined={props.onRoomJoined} />;
  return <RealtimeKitMeeting {...props} />;
}

/** The signalling of the call runs for real; only the media is missing, and the layer says so. */
function DevelopmentMeeting({ onRoomJoined }: { onRoomJoined(): void }) {
  useEffect(() => onRoomJoined(), [onRoomJoined]);
  return (
    <div className="flex h-full flex-col items-center justify-center gap-3 p-8 text-center" data-meeting-development="">
      <span className="flex size-12 items-center justify-center rounded-full bg-warning-soft text-warning">
        <TriangleAlert className="size-5" aria-hidden />
      </span>
      <p className="max-w-md text-sm font-medium" role="status">
        {NO_MEETING_SERVICE}
      </p>
      <p className="max-w-md text-xs text-muted-foreground">
        This Orbisk server runs without a meeting service. Ringing, joining and ending work; to talk, the server needs a Cloudflare RealtimeKit account.
      </p>
    </div>
  );
}

let roomModule: Promise<RoomModule> | null = null;
function loadRoomModule(): Promise<RoomModule> {
  roomModule ??= import("./realtimekit-room").catch((error: unknown) => {
    roomModule = null;
    throw error;
  });
  return roomModule;
}

/** One `init` at a time: a second start-up while one runs is refused. */
let initRunning = false;

function RealtimeKitMeeting({ authToken, kind, timing, onRoomJoined, onRoomLeft }: MeetingEmbedProps) {
  const reports = { onRoomJoined, onRoomLeft };
  const [room] = useState(() => new MeetingRoom(reports, timing));
  room.update(reports, timing);
  const [meeting, setMeeting] = useState<{ value: Meeting; View: RoomModule["RealtimeKitRoom"] } | null>(null);
  const [failure, setFailure] = useState<{ authToken: string; kind: CallKind; text: string } | null>(null);
  const error = failure && failure.authToken === authToken && failure.kind === kind ? failure.text : null;
  const alive = useRef(true);

  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  useEffect(() => {
    const key = room.beginInit(authToken, kind);
    if (!key) return;
    if (initRunning) return;
    initRunning = true;
    void (async () => {
      try {
        const module = await loadRoomModule();
        const value = await module.initMeeting(authToken, kind);
        if (!alive.current || !room.isCurrent(key)) return;
        setMeeting({ value, View: module.RealtimeKitRoom });
      } catch (failure) {
        const current = room.isCurrent(key);
        const text = room.initFailed(key, failure);
        if (alive.current && current) setFailure({ authToken, kind, text });
      } finally {
        initRunning = false;
      }
    })();
  }, [room, authToken, kind]);

  // The client's typed event maps are wider than the two room events the room follows.
  useEffect(() => (meeting ? room.track(meeting.value as unknown as MeetingLike) : undefined), [room, meeting]);

  if (error) {
    return (
      <div className="flex h-full items-center justify-center p-8 text-center text-sm text-destructive" role="alert" data-meeting-error="">
        {error}
      </div>
    );
  }
  if (meeting) {
    const { View } = meeting;
    return (
      <div className="h-full w-full" data-meeting-room="">
        <View meeting={meeting.value} kind={kind} />
      </div>
    );
  }
  return (
    <div className="flex h-full items-center justify-center gap-2 text-sm text-muted-foreground" role="status">
      <Spinner />
      Connecting...
    </div>
  );
}
