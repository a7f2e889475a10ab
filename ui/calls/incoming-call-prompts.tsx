/** Prompts for calls ringing in other channels than the open one: join (opening that channel) or decline. */
import { Phone, Video } from "lucide-react";
import { useSidebarData } from "../app/sidebar-data";
import { Button } from "../components/button";
import { channelTitle } from "../messaging/timeline/channel-title";
import type { CallControllerSnapshot } from "./call-controller";
import { callController } from "./call-controller-instance";
import { incomingCalls } from "./incoming-calls";

export function IncomingCallPrompts({ snapshot }: { snapshot: CallControllerSnapshot }) {
  const data = useSidebarData();
  const calls = incomingCalls(snapshot.callsByChannel, data.currentUserId, data.selectedChannelId, snapshot.isCallOpen);
  if (calls.length === 0) return null;
  const channels = [...data.channels, ...data.directMessages];
  return (
    <div className="absolute bottom-4 right-4 z-30 flex w-80 flex-col gap-2" aria-live="polite">
      {calls.map((call) => {
        const channel = channels.find((candidate) => candidate.id === call.channelId);
        const where = channel ? (channel.is_dm ? channelTitle(channel) : `#${channel.name}`) : "a conversation";
        const Icon = call.kind === "video" ? Video : Phone;
        return (
          <div key={call.id} role="alertdialog" aria-label={`Incoming call in ${where}`} data-incoming-call={call.id} className="flex items-center gap-3 rounded-xl border border-border bg-popover p-3 shadow-pop">
            <span className="flex size-9 shrink-0 items-center justify-center rounded-full bg-accent text-accent-foreground">
              <Icon className="size-4" aria-hidden />
            </span>
            <div className="min-w-0 flex-1">
              <p className="truncate text-sm font-semibold">{call.kind === "video" ? "Video call" : "Audio call"}</p>
              <p className="truncate text-xs text-muted-foreground">Ringing in {where}</p>
            </div>
            <Button variant="outline" size="sm" onClick={() => void callController.declineCall(call)}>
              Decline
            </Button>
            <Button
              variant="accent"
              size="sm"
              disabled={callController.callBusy}
              onClick={() => {
                data.navigate({ kind: "channel", channelId: call.channelId });
                void callController.joinCall(call);
              }}
            >
              Join
            </Button>
          </div>
        );
      })}
    </div>
  );
}
