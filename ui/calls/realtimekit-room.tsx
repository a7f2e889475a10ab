/**
 * Cloudflare RealtimeKit's client and its `rtk-meeting` element. This module
 * is large and is only loaded (by a dynamic import) when a call opens.
 */
import RealtimeKitClient from "@cloudflare/realtimekit";
import { RealtimeKitProvider } from "@cloudflare/realtimekit-react";
import { RtkMeeting } from "@cloudflare/realtimekit-react-ui";
import type { CallKind } from "./call-record";

export type Meeting = RealtimeKitClient;

/** Starts the client for one room: audio always, video only for a video call; the library's own service address. */
export function initMeeting(authToken: string, kind: CallKind): Promise<Meeting> {
  return RealtimeKitClient.init({ authToken, defaults: { audio: true, video: kind === "video" } });
}

/** The meeting's whole interface, filling its container; a video call shows the device preview first. */
export function RealtimeKitRoom({ meeting, kind }: { meeting: Meeting; kind: CallKind }) {
  return (
    <RealtimeKitProvider value={meeting}>
      <RtkMeeting meeting={meeting} mode="fill" showSetupScreen={kind === "video"} />
    </RealtimeKitProvider>
  );
}
