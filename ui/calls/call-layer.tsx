/**
 * The workspace shell's call slot: binds the `CallController` to the shell's
 * session, channels and real-time connection while the shell is shown, joins
 * the call a web address names (the desktop window's hand-off), and shows
 * the `CallView`.
 */
import { useCallback, useEffect, useMemo, useRef } from "react";
import { WEB_APP_URL } from "../accounts/signin/signup-link";
import { useSidebarData } from "../app/sidebar-data";
import { isDesktopHost } from "../platform/host";
import { openExternal } from "../platform/open-external";
import { realtimeConnection } from "../realtime";
import { callWebAddress, readCallAddress, type CallAddress } from "./call-address";
import { callController, useCallSnapshot } from "./call-controller-instance";
import { CallView } from "./call-view";
import { IncomingCallPrompts } from "./incoming-call-prompts";

/** The call the page's address named when it loaded; joined once, then forgotten. */
let addressedCall: CallAddress | null = typeof window === "undefined" ? null : readCallAddress(window.location.search);

function useControllerBinding(): void {
  const data = useSidebarData();
  const { token, currentUserId, workspaceId, selectedChannelId, channels, directMessages, sessionInvalid } = data;
  const knownChannelIds = useMemo(() => [...channels, ...directMessages].map((channel) => channel.id), [channels, directMessages]);
  const unauthorized = useRef(sessionInvalid);
  useEffect(() => {
    unauthorized.current = sessionInvalid;
  });

  useEffect(() => {
    callController.setInputs({ token, userId: currentUserId, workspaceId, selectedChannelId, knownChannelIds });
  }, [token, currentUserId, workspaceId, selectedChannelId, knownChannelIds]);

  useEffect(() => {
    const detach = callController.attach(realtimeConnection);
    callController.onUnauthorized = () => unauthorized.current();
    return () => {
      detach();
      callController.onUnauthorized = null;
      // The shell goes away (sign-out, loss of access): the call the user was in is left.
      callController.setInputs({ token: null, userId: null, workspaceId: null, selectedChannelId: null, knownChannelIds: [] });
    };
  }, []);

  // A web address naming a call (the desktop window's hand-off) joins it once the workspace is open.
  const switching = useRef(false);
  useEffect(() => {
    const target = addressedCall;
    if (!target || !token || !workspaceId) return;
    if (workspaceId !== target.workspaceId) {
      if (switching.current) return;
      switching.current = true;
      void data.switchWorkspace(target.workspaceId).then((switched) => {
        if (!switched) addressedCall = null;
      });
      return;
    }
    if (!knownChannelIds.includes(target.channelId)) return;
    addressedCall = null;
    if (selectedChannelId !== target.channelId) data.navigate({ kind: "channel", channelId: target.channelId });
    void callController.joinAddressedCall(target.channelId, target.callId);
  }, [data, token, workspaceId, knownChannelIds, selectedChannelId]);
}

/** The slot's view: binding, then the layer itself. */
export function CallLayer() {
  useControllerBinding();
  const snapshot = useCallSnapshot();
  const { workspaceId } = useSidebarData();
  const call = callController.activeCall;
  const inHost = isDesktopHost();

  const openInBrowser = useCallback(() => {
    if (!call || !workspaceId) return;
    void openExternal(callWebAddress(WEB_APP_URL, { workspaceId, channelId: call.channelId, callId: call.id }));
  }, [call, workspaceId]);

  return (
    <>
      <IncomingCallPrompts snapshot={snapshot} />
      <CallView
        call={call}
        authToken={snapshot.callAuthToken}
        open={snapshot.isCallOpen}
        phase={snapshot.callFlow.phase}
        canEndForEveryone={callController.canEndForEveryone}
        timing={snapshot.callTiming}
        handOff={inHost ? { open: openInBrowser } : null}
        onLeave={() => void callController.leaveCall()}
        onEndForEveryone={() => void callController.endCall()}
        onRoomLeft={(state) => void callController.handleRoomLeft(state)}
        onRoomJoined={callController.markSdkJoined}
      />
    </>
  );
}
