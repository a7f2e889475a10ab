/**
 * The post editor: the kit's formatting set with headings 1 to 3, a
 * placeholder and, when editable, a toolbar whose buttons show the formats
 * active at the cursor. It reports its HTML on every change ("" while empty).
 * Read-only, it shows a post's content; its links open outside the window.
 */
import type { Editor } from "@tiptap/core";
import { Placeholder } from "@tiptap/extensions";
import { EditorContent, useEditor } from "@tiptap/react";
import StarterKit from "@tiptap/starter-kit";
import DOMPurify from "dompurify";
import { useEffect, type MouseEvent } from "react";
import { cn } from "../components/cn";
import { openExternal } from "../platform/open-external";
import { EDITOR_LINK_SCHEMES } from "../messaging/composer/extensions";
import { EditorToolbar, type ToolbarItem } from "../messaging/composer/toolbar";
import { isWebUrl } from "../messaging/rendering/blocks";
import "../messaging/rendering/rich-text.css";
import "./posts.css";

export interface PostEditorProps {
  content: string;
  editable?: boolean;
  /** Editable but greyed out (while a dialog sends). */
  disabled?: boolean;
  placeholder?: string;
  onChange?: (html: string) => void;
  /** Accessible name of the writing area. */
  label?: string;
  /** Ctrl/Cmd+Enter inside the editor. */
  onSubmitShortcut?: () => void;
  className?: string;
}

const POST_TOOLS: readonly ToolbarItem[] = [
  { tool: "bold", title: "Bold" },
  { tool: "italic", title: "Italic" },
  { tool: "heading1", title: "Heading 1" },
  { tool: "heading2", title: "Heading 2" },
  { tool: "bulletList", title: "Bullet List" },
  { tool: "orderedList", title: "Numbered List" },
  { tool: "codeBlock", title: "Code Block" },
];

/** Stored post HTML as the editor may load it: no scripts, handlers or unsafe addresses. */
export function safePostHtml(html: string): string {
  return DOMPurify.sanitize(html);
}

const editorHtml = (editor: Editor) => (editor.isEmpty ? "" : editor.getHTML());

export function PostEditor({
  content,
  editable = false,
  disabled = false,
  placeholder = "Start writing...",
  onChange,
  label,
  onSubmitShortcut,
  className,
}: PostEditorProps) {
  const editor = useEditor({
    extensions: [
      StarterKit.configure({
        heading: { levels: [1, 2, 3] },
        link: { openOnClick: false, autolink: true, defaultProtocol: "https", protocols: EDITOR_LINK_SCHEMES },
      }),
      Placeholder.configure({ placeholder }),
    ],
    content: safePostHtml(content),
    editable,
    immediatelyRender: true,
    editorProps: {
      attributes: {
        class: cn("rich-text post-prose min-h-0 outline-none", editable && "min-h-40 px-3 py-2"),
        ...(label ? { "aria-label": label } : {}),
        ...(editable ? { "aria-multiline": "true", role: "textbox" } : {}),
      },
      handleKeyDown: (_view, event) => {
        if (event.key === "Enter" && (event.metaKey || event.ctrlKey) && onSubmitShortcut) {
          event.preventDefault();
          onSubmitShortcut();
          return true;
        }
        return false;
      },
    },
    onUpdate: ({ editor: e }) => onChange?.(editorHtml(e)),
  });

  // Shown content follows the record (a read-only post that was just saved).
  useEffect(() => {
    if (!editor || editable) return;
    const next = safePostHtml(content);
    if (editor.getHTML() !== next) editor.commands.setContent(next, { emitUpdate: false });
  }, [editor, content, editable]);

  useEffect(() => {
    if (editor && editable) editor.setEditable(!disabled);
  }, [editor, editable, disabled]);

  const openLink = (event: MouseEvent<HTMLDivElement>) => {
    const anchor = (event.target as HTMLElement).closest("a");
    if (!anchor) return;
    event.preventDefault();
    const href = anchor.getAttribute("href") ?? "";
    if (!editable && isWebUrl(href)) void openExternal(href);
  };

  if (!editor) return null;
  return (
    <div
      className={cn(editable && "rounded-control border border-input bg-surface-raised focus-within:border-ring", disabled && "opacity-60", className)}
      onClick={openLink}
    >
      {editable && <EditorToolbar editor={editor} disabled={disabled} tools={POST_TOOLS} className="border-b border-border px-2 py-1" />}
      <EditorContent editor={editor} />
    </div>
  );
}
