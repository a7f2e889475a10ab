/**
 * A composer submit with pending files: every file is uploaded first (to the
 * channel, or the direct message), then the message goes out with their ids.
 * A failed upload sends nothing and keeps the text and the files, each with
 * its state, so the next submit uploads only what is missing.
 */
import type { UploadQueue } from "../attachments/upload-queue";
import type { SendInput } from "./sending-flows";

export interface ComposerSubmit {
  channelId: string;
  isDm: boolean;
  userId: string | null;
  html: string;
}

export interface SubmitDeps {
  /** The session token at the moment of the upload. */
  token(): string | null;
  send(input: SendInput): boolean;
}

/**
 * Answers whether the message went out (the composer then empties itself);
 * at once when there are no files, else once the uploads are over.
 */
export function submitWithFiles(queue: UploadQueue, submit: ComposerSubmit, deps: SubmitDeps): boolean | Promise<boolean> {
  if (queue.snapshot().files.length === 0) return deps.send({ channelId: submit.channelId, userId: submit.userId, text: submit.html });
  return uploadThenSend(queue, submit, deps);
}

async function uploadThenSend(queue: UploadQueue, { channelId, isDm, userId, html }: ComposerSubmit, deps: SubmitDeps): Promise<boolean> {
  let attachments;
  try {
    attachments = await queue.uploadAll({ type: isDm ? "dm" : "channel", targetId: channelId }, deps.token());
  } catch (error) {
    console.error("Failed to upload files:", error);
    return false;
  }
  const sent = deps.send({ channelId, userId, text: html, attachmentIds: attachments.map((a) => a.id), attachments });
  if (sent) queue.clearUploaded();
  return sent;
}
