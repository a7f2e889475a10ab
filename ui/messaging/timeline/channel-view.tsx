/**
 * The channel view in the workspace shell's main slot: the `ChatArea` of the
 * selected channel with the channel composer. It stays mounted while the user
 * moves between channels; the edit in progress ends with a switch.
 */
import { useCallback, useMemo, useState, type KeyboardEvent } from "react";
import { useSidebarData } from "../../app/sidebar-data";
import { addPendingFiles, ImageViewerLayer } from "../attachments";
import type { Channel } from "../chat-api/wire";
import { channelStore } from "../store";
import { lastEditableMessageId, sendingFlows } from "../sending";
import { ChannelComposer } from "./channel-composer";
import { channelTitle } from "./channel-title";
import { ChatArea } from "./chat-area";
import { FileDropZone } from "./file-drop-zone";

/** Whether a keystroke in the composer should open the user's last message for editing. */
function startsEditOfLast(event: KeyboardEvent<HTMLElement>): boolean {
  if (event.key !== "ArrowUp" || event.shiftKey || event.altKey || event.metaKey || event.ctrlKey) return false;
  const editor = event.currentTarget.querySelector('[contenteditable="true"]');
  if (!editor || !editor.contains(event.target as Node)) return false;
  return (editor.textContent ?? "").trim() === "";
}

/** `channel`: a channel kept out of the sidebar's lists (the assistant's); else the selected one of the lists. */
export function ChannelView({ channel: given }: { channel?: Channel } = {}) {
  const data = useSidebarData();
  const { channels, directMessages, selectedChannelId, currentUserId, members, token } = data;
  const listed = useMemo(
    () => [...channels, ...directMessages].find((candidate) => candidate.id === selectedChannelId) ?? null,
    [channels, directMessages, selectedChannelId],
  );
  const channel = given ?? listed;
  const [editing, setEditing] = useState<{ channelId: string | null; id: string | null }>({ channelId: null, id: null });
  const editingId = editing.channelId === selectedChannelId ? editing.id : null;
  const setEditingId = useCallback((id: string | null) => setEditing({ channelId: selectedChannelId, id }), [selectedChannelId]);

  const onComposerKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (!startsEditOfLast(event)) return;
    const { messages, messageOrder, channelId } = channelStore.getState();
    if (channelId !== selectedChannelId) return;
    const id = lastEditableMessageId(messages, messageOrder, currentUserId);
    if (!id) return;
    event.preventDefault();
    event.stopPropagation();
    setEditingId(id);
    document.getElementById(`message-${id}`)?.scrollIntoView({ block: "nearest" });
  };

  if (!channel) return null;

  const composer = (
    <div className="px-5 pb-5" data-channel-composer="" onKeyDownCapture={onComposerKeyDown}>
      <ChannelComposer channel={channel} currentUserId={currentUserId} members={members} />
    </div>
  );

  return (
    <FileDropZone target={channel.is_dm ? channelTitle(channel) : `#${channel.name}`} onFiles={(files) => addPendingFiles(channel.id, files)}>
      <ChatArea
        channel={channel}
        token={token}
        currentUserId={currentUserId}
        members={members}
        flows={sendingFlows}
        editingId={editingId}
        onEditingChange={setEditingId}
        composer={composer}
      />
      <ImageViewerLayer />
    </FileDropZone>
  );
}
