/**
 * `MessageRichTextEditor`: the rich-text editor of the channel composer, the
 * thread reply box and the inline edit box. It produces HTML; mentions are
 * inline elements in it.
 */
import { forwardRef, useEffect, useImperativeHandle, useRef, useState } from "react";
import { EditorContent, useEditor, type Editor, type UseEditorOptions } from "@tiptap/react";
import { cn } from "../../components/cn";
import { buildExtensions, editorHtml, type EditorRuntime } from "./extensions";
import type { MemberLike, SlashCommand } from "./mention-items";
import { promptForLink, EditorToolbar } from "./toolbar";
import "../rendering/rich-text.css";

export const EMPTY_DOCUMENT = "<p></p>";

export interface MessageRichTextEditorProps {
  placeholder: string;
  /** Initial HTML; setting it to "" later empties the editor. */
  content: string;
  onChange?: (html: string) => void;
  hasAttachments?: boolean;
  slashCommands?: readonly SlashCommand[];
  surface?: "inline" | "composer";
  submitOnEnter?: boolean;
  /** People offered after "@". */
  members?: readonly MemberLike[];
  disabled?: boolean;
  autoFocus?: boolean;
  className?: string;
}

export interface MessageRichTextEditorHandle {
  /** The current HTML; "" before the editor exists. */
  getContent(): string;
  /** Inserts text at the cursor and focuses the editor. */
  insertText(text: string): void;
  /** Replaces the whole document without reporting a change. */
  setContent(html: string): void;
  focus(): void;
  /** Whether the visible text is blank. */
  isBlank(): boolean;
  editor(): Editor | null;
}

const NO_COMMANDS: readonly SlashCommand[] = [];
const NO_MEMBERS: readonly MemberLike[] = [];

export const MessageRichTextEditor = forwardRef<MessageRichTextEditorHandle, MessageRichTextEditorProps>(function MessageRichTextEditor(
  {
    placeholder,
    content,
    onChange,
    hasAttachments = false,
    slashCommands = NO_COMMANDS,
    surface = "inline",
    submitOnEnter = true,
    members = NO_MEMBERS,
    disabled = false,
    autoFocus = false,
    className,
  },
  ref,
) {
  const latest = useRef({ onChange, hasAttachments, slashCommands, submitOnEnter, members, placeholder });
  useEffect(() => {
    latest.current = { onChange, hasAttachments, slashCommands, submitOnEnter, members, placeholder };
  });

  const runtime = useRef<EditorRuntime>({
    members: () => latest.current.members,
    slashCommands: () => latest.current.slashCommands,
    hasAttachments: () => latest.current.hasAttachments,
    submitOnEnter: () => latest.current.submitOnEnter,
    reportChange: (html) => latest.current.onChange?.(html),
    popups: { mention: false, slash: false },
  });

  const editorRef = useRef<Editor | null>(null);
  // Built once: the editor lives as long as this view, whatever the props do later.
  const [options] = useState<UseEditorOptions>(() => ({
    extensions: buildExtensions({ placeholder: () => latest.current.placeholder, runtime: runtime.current, withSlashCommands: surface === "composer" }),
    content,
    editable: !disabled,
    autofocus: autoFocus ? "end" : false,
    immediatelyRender: true,
    shouldRerenderOnTransaction: false,
    editorProps: {
      attributes: {
        class: "rich-text max-h-64 overflow-y-auto px-3 py-2 text-[0.9375rem]",
        "aria-label": placeholder,
        role: "textbox",
        "aria-multiline": "true",
      },
      handleKeyDown: (_view, event) => {
        // Cmd/Ctrl+K opens the link prompt, as the toolbar's title promises.
        if ((event.metaKey || event.ctrlKey) && !event.shiftKey && !event.altKey && event.key.toLowerCase() === "k" && editorRef.current) {
          event.preventDefault();
          promptForLink(editorRef.current);
          return true;
        }
        return false;
      },
    },
    onUpdate: ({ editor: e }) => latest.current.onChange?.(editorHtml(e)),
  }));
  const editor = useEditor(options);
  useEffect(() => {
    editorRef.current = editor;
  }, [editor]);

  // The placeholder follows the channel without re-creating the editor.
  useEffect(() => {
    if (!editor) return;
    // Redraw the decorations so the new placeholder shows at once.
    editor.view.dispatch(editor.state.tr.setMeta("placeholder", placeholder));
    editor.view.dom.setAttribute("aria-label", placeholder);
  }, [editor, placeholder]);

  useEffect(() => {
    editor?.setEditable(!disabled, false);
  }, [editor, disabled]);

  // The owner empties the editor by setting the content to "".
  useEffect(() => {
    if (!editor || content !== "") return;
    if (editorHtml(editor) !== EMPTY_DOCUMENT) editor.commands.clearContent(true);
  }, [editor, content]);

  useImperativeHandle(
    ref,
    () => ({
      getContent: () => (editor ? editorHtml(editor) : ""),
      insertText: (text) => {
        editor?.chain().focus().insertContent({ type: "text", text }).run();
      },
      setContent: (html) => {
        editor?.commands.setContent(html === "" ? EMPTY_DOCUMENT : html, { emitUpdate: false });
      },
      focus: () => {
        editor?.commands.focus();
      },
      isBlank: () => !editor || editor.getText().trim() === "",
      editor: () => editor,
    }),
    [editor],
  );

  return (
    <div className={cn("min-w-0", className)} data-surface={surface}>
      {editor && <EditorToolbar editor={editor} disabled={disabled} />}
      <EditorContent editor={editor} />
    </div>
  );
});
