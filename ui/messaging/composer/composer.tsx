/**
 * The channel composer: pending files above the editor, the editor with its
 * toolbar, then the row of tools and the send button, and the key hint.
 * Unsent text is kept per channel on this device.
 */
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type FormEvent, type ReactNode } from "react";
import { Loader2, SendHorizontal, Smile } from "lucide-react";
import { cn } from "../../components/cn";
import { EmojiPicker } from "../../components/emoji-picker";
import { clearDraft, isBlankHtml, loadDraft, onDraftReplaced, saveDraft } from "./drafts";
import type { MemberLike, SlashCommand } from "./mention-items";
import { MessageRichTextEditor, type MessageRichTextEditorHandle } from "./message-editor";

export interface ComposerProps {
  /** The open channel; its draft is loaded when it changes. */
  channelId: string;
  placeholder: string;
  /**
   * Sends what the composer holds. The composer empties itself (and forgets the
   * channel's draft) when this returns, or when its promise settles, unless the
   * answer is `false` (the result may be a boolean, nothing, or a promise of either; for example when an upload failed and the text must stay).
   * Resolve as soon as the message is handed over, before its request ends, so
   * the user can type the next one.
   */
  onSend(html: string): unknown;
  /** Whether files wait to be sent; Enter and the send button then work without text. */
  hasPendingFiles?: boolean;
  /** The chips of pending files, shown above the editor. */
  pendingFiles?: ReactNode;
  /** Extra tools on the left of the bottom row (file picker, voice recorder). */
  tools?: ReactNode;
  slashCommands?: readonly SlashCommand[];
  /** People offered after "@": the workspace's members. */
  members?: readonly MemberLike[];
  /** Nothing can be typed or sent (no channel, or no access). */
  disabled?: boolean;
  /** A send is under way (for example uploads): the send button shows progress. */
  busy?: boolean;
  className?: string;
}

const NUDGE_MS = 400;

export function Composer({
  channelId,
  placeholder,
  onSend,
  hasPendingFiles = false,
  pendingFiles,
  tools,
  slashCommands,
  members,
  disabled = false,
  busy = false,
  className,
}: ComposerProps) {
  const editorRef = useRef<MessageRichTextEditorHandle>(null);
  const [initialContent] = useState(() => loadDraft(channelId));
  const [blank, setBlank] = useState(() => isBlankHtml(initialContent));
  const [sending, setSending] = useState(false);
  const [nudged, setNudged] = useState(false);
  const nudgeTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const shownChannel = useRef(channelId);

  // Another channel: its own draft replaces the text (the editor itself stays).
  useLayoutEffect(() => {
    if (shownChannel.current === channelId) return;
    shownChannel.current = channelId;
    const editor = editorRef.current;
    if (!editor) return;
    editor.setContent(loadDraft(channelId));
    setBlank(editor.isBlank());
  }, [channelId]);

  useEffect(() => () => {
    if (nudgeTimer.current) clearTimeout(nudgeTimer.current);
  }, []);

  // A draft replaced from outside (a quick prompt) shows at once, ready to edit or send.
  useEffect(
    () =>
      onDraftReplaced((channel) => {
        const editor = editorRef.current;
        if (channel !== shownChannel.current || !editor) return;
        editor.setContent(loadDraft(channel));
        setBlank(editor.isBlank());
        editor.focus();
      }),
    [],
  );

  const onChange = useCallback(
    (html: string) => {
      saveDraft(shownChannel.current, html);
      setBlank(editorRef.current?.isBlank() ?? isBlankHtml(html));
    },
    [],
  );

  const busyNow = busy || sending;
  const canSend = !disabled && !busyNow && (!blank || hasPendingFiles);

  const submit = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    setNudged(true);
    if (nudgeTimer.current) clearTimeout(nudgeTimer.current);
    nudgeTimer.current = setTimeout(() => setNudged(false), NUDGE_MS);

    const editor = editorRef.current;
    if (!editor || disabled || busyNow) return;
    if (editor.isBlank() && !hasPendingFiles) return;
    const html = editor.getContent();
    const channel = shownChannel.current;
    const empty = () => {
      // Text typed while the send was under way stays.
      if (shownChannel.current === channel && editor.getContent() === html) {
        editor.setContent("");
        setBlank(true);
      }
      clearDraft(channel);
      editor.focus();
    };
    const result = onSend(html.trim());
    if (result instanceof Promise) {
      setSending(true);
      try {
        if ((await result) !== false) empty();
      } catch (error) {
        console.error("[Composer] Sending failed; the text stays in the composer:", error);
      } finally {
        setSending(false);
      }
    } else if (result !== false) {
      empty();
    }
  };

  return (
    <div className={cn("px-4 pb-3", className)}>
      <form
        onSubmit={(event) => void submit(event)}
        className={cn(
          "rounded-panel border border-input bg-surface-raised shadow-xs transition-colors focus-within:border-ring/60",
          disabled && "opacity-60",
        )}
        aria-label="Message composer"
        data-composer=""
      >
        {pendingFiles && <div className="px-3 pt-2">{pendingFiles}</div>}
        <MessageRichTextEditor
          ref={editorRef}
          placeholder={placeholder}
          content={initialContent}
          onChange={onChange}
          hasAttachments={hasPendingFiles}
          slashCommands={slashCommands}
          surface="composer"
          members={members}
          disabled={disabled}
          autoFocus
        />
        <div className="flex items-center gap-1 px-2 pb-2">
          {tools}
          <EmojiPicker titlePrefix="Insert" onPick={(emoji) => editorRef.current?.insertText(emoji)} side="top" align="start">
            <button
              type="button"
              title="Insert emoji"
              aria-label="Insert emoji"
              disabled={disabled}
              className="inline-flex size-8 items-center justify-center rounded-md text-muted-foreground hover:bg-muted hover:text-foreground disabled:opacity-40"
            >
              <Smile className="size-4" />
            </button>
          </EmojiPicker>
          <div className="flex-1" />
          <button
            type="submit"
            title={busyNow ? "Sending..." : "Send"}
            aria-label={busyNow ? "Sending..." : "Send"}
            disabled={!canSend}
            className="inline-flex size-8 items-center justify-center rounded-md bg-ink text-ink-foreground transition-[background-color,opacity] hover:bg-ink/88 disabled:opacity-30"
          >
            {busyNow ? (
              <Loader2 className="size-4 animate-spin" aria-hidden />
            ) : (
              <SendHorizontal className={cn("size-4 transition-transform duration-300", nudged && "translate-x-1")} aria-hidden />
            )}
          </button>
        </div>
      </form>
      <p className="mt-1 px-1 text-[11px] text-muted-foreground">
        <strong className="font-semibold">Enter</strong> to send · <strong className="font-semibold">Shift + Enter</strong> for a new line
      </p>
    </div>
  );
}
