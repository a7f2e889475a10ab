/**
 * The thread side panel beside the channel timeline: the parent message, its
 * replies (paging back on demand), and the reply composer with pending files.
 * Escape closes it; so do another channel and the parent's deletion's "Close".
 */
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent } from "react";
import { MessageSquareOff, X } from "lucide-react";
import { useSidebarData } from "../../app/sidebar-data";
import { Alert } from "../../components/alert";
import { ConfirmDialog } from "../../components/confirm-dialog";
import { Spinner } from "../../components/spinner";
import { errorMessage } from "../../shared/error-message";
import { FilePicker, PendingFileChips, pendingFiles, useUploadQueue } from "../attachments";
import { Composer } from "../composer";
import { openProfile } from "../profile";
import { AuthorAvatar } from "../rendering/author-avatar";
import { avatarColors, personInitials, personName } from "../rendering/authors";
import { formatMessageTime } from "../rendering/message-row";
import { MessageText } from "../rendering/message-text";
import { useAuthor } from "../rendering/use-author";
import { useMessage } from "../store/use-channel-store";
import { ReplyRow } from "./reply-row";
import { closeThread, threadController, useThreadPanel } from "./thread-instance";
import { replyCountLabel, threadDraftKey, type ThreadState } from "./thread-state";
import type { SelectedThread } from "./thread-controller";

const PANEL_WIDTH = "min(100%, 380px)";
/** Replies mounted at once when a long thread opens from the cache. */
const MOUNTED_REPLIES = 100;

function ParentMessage({ selected, token, currentUserId }: { selected: SelectedThread; token: string | null; currentUserId: string | null }) {
  // The live record while the channel holds it (an edit shows), else the text captured on opening.
  const live = useMessage(selected.messageId);
  const userId = live?.userId ?? "";
  const author = useAuthor(userId, token);
  return (
    <div className="border-b border-border px-4 py-3" data-thread-parent={selected.messageId}>
      <p className="mb-2 text-[11px] font-semibold uppercase tracking-wide text-muted-foreground">Original message</p>
      {live && (
        <div className="mb-1 flex items-center gap-2">
          <AuthorAvatar size="xs" initials={personInitials(userId, author)} colors={avatarColors(userId, currentUserId)} />
          <span className="text-sm font-semibold">{personName(userId, currentUserId, author)}</span>
          <span className="text-xs tabular-nums text-muted-foreground">{formatMessageTime(live.timestamp)}</span>
        </div>
      )}
      <MessageText text={live?.text ?? selected.messageText} onOpenProfile={openProfile} />
    </div>
  );
}

function ReplyComposer({ selected, token, currentUserId, members }: { selected: SelectedThread; token: string | null; currentUserId: string | null; members: ReturnType<typeof useSidebarData>["members"] }) {
  const key = threadDraftKey(selected.channelId, selected.messageId);
  const queue = pendingFiles.queueFor(key);
  const { files, isUploading } = useUploadQueue(queue);

  const send = async (html: string): Promise<boolean> => {
    if (!currentUserId) return false;
    try {
      let attachments = [] as Awaited<ReturnType<typeof queue.uploadAll>>;
      if (queue.snapshot().files.length > 0) {
        try {
          attachments = await queue.uploadAll({ type: "thread", targetId: selected.channelId }, token);
        } catch (error) {
          console.error("Failed to upload files:", error);
          return false;
        }
        queue.clear();
      }
      void threadController.send({ html, token, userId: currentUserId, attachments, attachmentIds: attachments.map((attachment) => attachment.id) });
      return true;
    } catch (error) {
      console.error("Failed to prepare thread reply:", error);
      window.alert(`Failed to send reply: ${errorMessage(error)}`);
      return false;
    }
  };

  return (
    <Composer
      key={key}
      channelId={key}
      placeholder="Reply in thread..."
      members={members}
      onSend={send}
      busy={isUploading}
      hasPendingFiles={files.length > 0}
      pendingFiles={files.length > 0 ? <PendingFileChips queue={queue} /> : undefined}
      tools={<FilePicker onFiles={(picked) => queue.addFiles(picked)} disabled={isUploading} />}
      className="px-3 pb-3"
    />
  );
}

function Replies({ thread, token, currentUserId }: { thread: ThreadState; token: string | null; currentUserId: string | null }) {
  const scroller = useRef<HTMLDivElement>(null);
  const [editingId, setEditingId] = useState<string | null>(null);
  const [deleting, setDeleting] = useState<{ id: string; busy: boolean; error: string | null } | null>(null);
  // A long cached thread mounts its newest replies first; older ones mount on demand, then pages come.
  const [hidden, setHidden] = useState(() => Math.max(0, thread.replies.length - MOUNTED_REPLIES));
  const shownReplies = hidden > 0 ? thread.replies.slice(hidden) : thread.replies;
  const first = shownReplies[0]?.id ?? null;
  const last = thread.replies[thread.replies.length - 1]?.id ?? null;
  const shown = useRef<{ first: string | null; last: string | null; height: number }>({ first: null, last: null, height: 0 });

  // A new last reply (or the first load) jumps to the end; an older page keeps the view where it was.
  useLayoutEffect(() => {
    const element = scroller.current;
    if (!element) return;
    const before = shown.current;
    if (last !== before.last) element.scrollTop = element.scrollHeight;
    else if (first !== before.first) element.scrollTop += element.scrollHeight - before.height;
    shown.current = { first, last, height: element.scrollHeight };
  }, [first, last]);

  const saveEdit = useCallback(
    async (id: string, html: string) => {
      console.info("[ThreadReplyItem] Saving edit with content:", html);
      try {
        await threadController.edit(id, html, token);
        setEditingId(null);
      } catch (error) {
        console.error("Failed to edit thread reply:", error);
        throw error;
      }
    },
    [token],
  );

  const confirmDelete = async () => {
    if (!deleting) return;
    setDeleting({ ...deleting, busy: true, error: null });
    try {
      await threadController.remove(deleting.id, token);
      setDeleting(null);
    } catch (error) {
      console.error("Failed to delete thread reply:", error);
      setDeleting({ ...deleting, busy: false, error: errorMessage(error, "Failed to delete thread reply") });
    }
  };

  const count = Math.max(thread.total, thread.replies.length);
  return (
    <div
      ref={scroller}
      className="min-h-0 flex-1 overflow-y-auto pb-2"
      data-thread-replies=""
      onKeyDown={(event) => {
        if (event.key === "Escape" && editingId) {
          event.preventDefault();
          setEditingId(null);
        }
      }}
    >
      {thread.error && (
        <div className="p-3">
          <Alert tone="destructive">{thread.error}</Alert>
        </div>
      )}
      {thread.loading && thread.replies.length === 0 ? (
        <div className="flex items-center justify-center gap-2 py-8 text-sm text-muted-foreground" role="status">
          <Spinner className="size-4" />
          Loading replies...
        </div>
      ) : thread.replies.length === 0 ? (
        <div className="px-4 py-8 text-center" data-thread-empty="">
          <p className="text-sm font-medium">No replies yet</p>
          <p className="text-xs text-muted-foreground">Start the conversation!</p>
        </div>
      ) : (
        <>
          <div className="flex items-center gap-3 px-4 pb-1 pt-3">
            <span className="text-xs font-medium text-muted-foreground" data-thread-count="">
              {replyCountLabel(count)}
            </span>
            <div className="h-px flex-1 bg-border" />
          </div>
          {(hidden > 0 || thread.hasMore) && (
            <div className="flex justify-center py-1">
              <button
                type="button"
                className="inline-flex items-center gap-2 rounded-md px-2 py-1 text-xs font-medium text-accent hover:bg-muted disabled:opacity-60"
                disabled={thread.loadingOlder}
                onClick={() => (hidden > 0 ? setHidden(Math.max(0, hidden - MOUNTED_REPLIES)) : void threadController.loadOlder())}
              >
                {thread.loadingOlder && <Spinner className="size-3" />}
                {thread.loadingOlder ? "Loading earlier replies..." : "Load earlier replies"}
              </button>
            </div>
          )}
          <div role="log" aria-label="Replies">
            {shownReplies.map((reply) => (
              <ReplyRow
                key={reply.id}
                reply={reply}
                currentUserId={currentUserId}
                token={token}
                editing={editingId === reply.id}
                onOpenProfile={openProfile}
                onRetry={(id) => void threadController.retry(id, token)}
                onStartEdit={setEditingId}
                onSaveEdit={saveEdit}
                onCancelEdit={() => setEditingId(null)}
                onDelete={(id) => setDeleting({ id, busy: false, error: null })}
              />
            ))}
          </div>
        </>
      )}
      <ConfirmDialog
        open={deleting !== null}
        title="Delete Reply"
        description="Are you sure you want to delete this reply? This action cannot be undone."
        confirmLabel="Delete"
        tone="destructive"
        busy={deleting?.busy ?? false}
        error={deleting?.error}
        onConfirm={() => void confirmDelete()}
        onClose={() => setDeleting(null)}
      />
    </div>
  );
}

export function ThreadPanel() {
  const { selectedChannelId, token, currentUserId, members } = useSidebarData();
  const selected = useThreadPanel((state) => state.selected);
  const thread = useThreadPanel((state) => state.thread);
  const panel = useRef<HTMLElement>(null);
  const [open, setOpen] = useState(false);

  // Slides open once drawn at width 0.
  useEffect(() => {
    const frame = requestAnimationFrame(() => setOpen(true));
    return () => cancelAnimationFrame(frame);
  }, []);

  // A thread belongs to its channel: another channel closes it.
  useEffect(() => {
    if (selected && selected.channelId !== selectedChannelId) closeThread();
  }, [selected, selectedChannelId]);

  const channelId = selected?.channelId;
  const messageId = selected?.messageId;
  useEffect(() => {
    if (channelId && messageId) void threadController.load(token, currentUserId);
  }, [channelId, messageId, token, currentUserId]);

  // Escape closes the panel also when nothing has the focus.
  useEffect(() => {
    const onKey = (event: globalThis.KeyboardEvent) => {
      if (event.key === "Escape" && !event.defaultPrevented && document.activeElement === document.body) closeThread();
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, []);

  if (!selected || !thread || selected.channelId !== selectedChannelId) return null;

  const onKeyDown = (event: KeyboardEvent<HTMLElement>) => {
    if (event.key !== "Escape") return;
    // Escape inside a dialog or the edit box of a reply belongs to them (an open suggestion list
    // stops the key before it gets here). The editor's own keymap may have marked it handled.
    const target = event.target as HTMLElement;
    if (!panel.current?.contains(target) || target.closest("[data-inline-editor]")) return;
    event.preventDefault();
    closeThread();
  };

  return (
    <aside
      ref={panel}
      onKeyDown={onKeyDown}
      aria-label="Thread"
      data-thread-panel={selected.messageId}
      className="flex min-h-0 shrink-0 flex-col overflow-hidden border-l border-border bg-background"
      style={{ width: open ? PANEL_WIDTH : 0, transition: "width 0.28s cubic-bezier(0.2, 0, 0, 1)" }}
    >
      <div className="flex min-h-0 w-[380px] max-w-full flex-1 flex-col">
        <header className="flex items-center justify-between border-b border-border px-4 py-3">
          <div>
            <h2 className="text-sm font-semibold">Thread</h2>
            <p className="text-xs text-muted-foreground">Conversation thread</p>
          </div>
          <button
            type="button"
            onClick={closeThread}
            title="Close thread"
            aria-label="Close thread"
            className="inline-flex size-8 items-center justify-center rounded-md text-muted-foreground hover:bg-muted hover:text-foreground"
          >
            <X className="size-4" aria-hidden />
          </button>
        </header>
        {thread.parentDeleted ? (
          <div className="flex flex-1 flex-col items-center justify-center gap-2 px-6 text-center" data-thread-parent-deleted="">
            <MessageSquareOff className="size-6 text-muted-foreground" aria-hidden />
            <p className="text-sm font-medium">This message was deleted</p>
            <p className="text-xs text-muted-foreground">Its thread was deleted with it.</p>
          </div>
        ) : (
          <>
            <ParentMessage selected={selected} token={token} currentUserId={currentUserId} />
            <Replies key={selected.channelId + ":" + selected.messageId} thread={thread} token={token} currentUserId={currentUserId} />
            <ReplyComposer selected={selected} token={token} currentUserId={currentUserId} members={members} />
          </>
        )}
      </div>
    </aside>
  );
}
