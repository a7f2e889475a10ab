/**
 * The channel composer with its pending files: the chips above the editor, the
 * "Attach files" button, a pasted image added as a file, and a submit that
 * uploads the files before the message goes out. Each channel keeps its own
 * pending files.
 */
import type { ClipboardEvent } from "react";
import { storedToken } from "../../app/session";
import { FilePicker, PendingFileChips, pendingFiles, useUploadQueue } from "../attachments";
import { pastedFiles } from "../attachments/transfer-files";
import type { Channel } from "../chat-api/wire";
import { Composer, composerPlaceholder, type MemberLike } from "../composer";
import { usePollCommand } from "../polls";
import { sendingFlows } from "../sending";
import { submitWithFiles } from "../sending/submit-with-files";
import { VoiceRecorderButton } from "../voice";

export interface ChannelComposerProps {
  channel: Channel;
  currentUserId: string | null;
  members: readonly MemberLike[];
}

export function ChannelComposer({ channel, currentUserId, members }: ChannelComposerProps) {
  const queue = pendingFiles.queueFor(channel.id);
  const { files, isUploading } = useUploadQueue(queue);
  const poll = usePollCommand(channel.id);

  // An image (or any file) pasted without text joins the pending files instead of the text.
  const onPaste = (event: ClipboardEvent<HTMLDivElement>) => {
    const pasted = pastedFiles(event.clipboardData);
    if (pasted.length === 0) return;
    event.preventDefault();
    event.stopPropagation();
    queue.addFiles(pasted);
  };

  return (
    <div onPasteCapture={onPaste}>
      <Composer
        channelId={channel.id}
        placeholder={composerPlaceholder(channel)}
        members={members}
        slashCommands={poll.slashCommands}
        hasPendingFiles={files.length > 0}
        busy={isUploading}
        pendingFiles={files.length > 0 ? <PendingFileChips queue={queue} /> : undefined}
        tools={
          <>
            <FilePicker onFiles={(picked) => queue.addFiles(picked)} disabled={isUploading} />
            <VoiceRecorderButton onRecorded={(file) => queue.addFiles([file])} disabled={isUploading} />
          </>
        }
        onSend={(html) =>
          submitWithFiles(queue, { channelId: channel.id, isDm: channel.is_dm === true, userId: currentUserId, html }, { token: () => storedToken(), send: (input) => sendingFlows.send(input) })
        }
      />
      {poll.dialog}
    </div>
  );
}
