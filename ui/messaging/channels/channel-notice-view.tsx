/** The notice of a channel that went away under the user, with a close button. */
import { X } from "lucide-react";
import { useStore } from "zustand";
import { channelNoticeStore, dismissChannelNotice } from "./channel-notice";

export function ChannelNotice() {
  const text = useStore(channelNoticeStore, (state) => state.text);
  if (!text) return null;
  return (
    <div role="status" data-channel-notice="" className="mx-3 mt-2 flex items-start gap-2 rounded-control border border-warning/25 bg-warning-soft px-3 py-2 text-[13px] text-warning">
      <span className="min-w-0 flex-1">{text}</span>
      <button type="button" aria-label="Dismiss" onClick={dismissChannelNotice} className="rounded p-0.5 hover:bg-warning/10">
        <X className="size-3.5" />
      </button>
    </div>
  );
}
