/**
 * The card's files: "Add" puts chosen files into the dialog's upload queue
 * (shown as its chips), "Upload" uploads the queue to the card and attaches
 * each uploaded file in turn, then empties the queue. A failed attach keeps
 * the queue, so the next "Upload" attaches the uploaded files again without
 * sending them twice (attaching is idempotent on the service).
 */
import { useEffect, useRef, useState, type ChangeEvent } from "react";
import { Paperclip, Trash2 } from "lucide-react";
import { Button } from "../../components/button";
import { ImageViewerLayer } from "../../messaging/attachments/image-viewer";
import { AttachmentView } from "../../messaging/attachments/message-attachments";
import { PendingFileChips } from "../../messaging/attachments/pending-file-chips";
import { uploadFile } from "../../messaging/attachments/upload-file";
import { browserQueueDeps, UploadQueue } from "../../messaging/attachments/upload-queue";
import { useUploadQueue } from "../../messaging/attachments/use-upload-queue";
import type { Attachment } from "../../messaging/store";
import { attachedAtText } from "./details-records";

const enc = encodeURIComponent;

type Change = (optimistic: null, path: string, method: string, body?: unknown) => Promise<boolean>;

export function CardAttachments({ cardId, attachments, token, change }: { cardId: string; attachments: readonly Attachment[]; token: string | null; change: Change }) {
  const [queue] = useState(() => new UploadQueue(browserQueueDeps((file, target, accessToken) => uploadFile(file, target, accessToken))));
  const { files, isUploading } = useUploadQueue(queue);
  const [attaching, setAttaching] = useState(false);
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => () => queue.clear(), [queue]);

  const picked = (event: ChangeEvent<HTMLInputElement>) => {
    const chosen = Array.from(event.currentTarget.files ?? []);
    event.currentTarget.value = "";
    queue.addFiles(chosen);
  };

  const upload = async () => {
    let uploaded: Attachment[];
    try {
      uploaded = await queue.uploadAll({ type: "task-card", targetId: cardId }, token);
    } catch {
      return; // the failed file's chip shows why
    }
    setAttaching(true);
    try {
      for (const attachment of uploaded) {
        if (!(await change(null, `/task-cards/${enc(cardId)}/attachments`, "POST", { attachmentId: attachment.id }))) return;
      }
      queue.clear();
    } finally {
      setAttaching(false);
    }
  };

  const busy = isUploading || attaching;
  return (
    <div data-card-attachments="">
      <div className="flex items-center gap-2">
        <h3 className="text-sm font-semibold">Attachments</h3>
        <Button variant="outline" size="sm" disabled={busy} onClick={() => input.current?.click()}>
          <Paperclip className="size-4" /> Add
        </Button>
        <input ref={input} type="file" multiple hidden tabIndex={-1} onChange={picked} data-card-file-picker="" />
      </div>
      {files.length > 0 && (
        <div className="mt-2 flex flex-col gap-2">
          <PendingFileChips queue={queue} />
          <Button size="sm" className="self-start" disabled={busy} onClick={() => void upload()}>
            {busy ? "Uploading..." : "Upload"}
          </Button>
        </div>
      )}
      {/* The window's image viewer lives with the view that shows images; the tasks view has no other. */}
      <ImageViewerLayer />
      {attachments.length === 0 ? (
        <p className="text-sm text-muted-foreground">No attachments yet.</p>
      ) : (
        <ul className="mt-2 flex flex-col gap-2">
          {attachments.map((attachment) => (
            <li key={attachment.id} className="flex items-start gap-2" data-card-attachment={attachment.name}>
              <div className="min-w-0 flex-1">
                <AttachmentView attachment={attachment} group={attachments} compact />
                <p className="mt-0.5 text-xs text-muted-foreground">{attachedAtText(attachment.uploadedAt)}</p>
              </div>
              <Button variant="ghost" size="icon-sm" aria-label="Remove attachment" title="Remove attachment"
                onClick={() => void change(null, `/task-cards/${enc(cardId)}/attachments/${enc(attachment.id)}`, "DELETE")}>
                <Trash2 />
              </Button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
