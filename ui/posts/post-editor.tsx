/**
 * The post editor: the kit's formatting set with headings 1 to 3, a
 * placeholder and, when editable, a toolbar whose buttons show the formats
 * active at the cursor. It reports its HTML on every change ("" while empty).
 * Read-only, it shows a post's content; its links open outside the window.
 */
import type { Editor } from "@tiptap/core";
import { Placeholder } from "@tiptap/extensions";
import { EditorContent, useEditor, useEditorState } from "@tiptap/react";
import StarterKit from "@tiptap/starter-kit";
import DOMPurify from "dompurify";
import { Bold, Heading1, Heading2, Italic, List, ListOrdered, SquareCode } from "lucide-react";
import { useEffect, type MouseEvent, type ReactNode } from "react";
import { cn } from "../components/cn";
import { openExternal } from "../platform/open-external";
import { EDITOR_LINK_SCHEMES } from "../messaging/composer/extensions";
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

function ToolButton({ title, active, disabled, onClick, children }: { title: string; active: boolean; disabled: boolean; onClick(): void; children: ReactNode }) {
  return (
    <button
      type="button"
      title={title}
      aria-label={title}
      aria-pressed={active}
      disabled={disabled}
      onMouseDown={(event) => event.preventDefault()}
      onClick={onClick}
      className={cn(
        "inline-flex size-7 items-center justify-center rounded-md text-muted-foreground transition-colors hover:bg-muted hover:text-foreground disabled:opacity-40 [&_svg]:size-3.5",
        active && "bg-muted text-foreground",
      )}
    >
      {children}
    </button>
  );
}

function PostToolbar({ editor, disabled }: { editor: Editor; disabled: boolean }) {
  const state = useEditorState({
    editor,
    selector: ({ editor: e }) => ({
      bold: e.isActive("bold"),
      italic: e.isActive("italic"),
      h1: e.isActive("heading", { level: 1 }),
      h2: e.isActive("heading", { level: 2 }),
      bulletList: e.isActive("bulletList"),
      orderedList: e.isActive("orderedList"),
      codeBlock: e.isActive("codeBlock"),
    }),
  });
  const chain = () => editor.chain().focus();
  return (
    <div className="flex items-center gap-0.5 border-b border-border px-2 py-1" role="toolbar" aria-label="Formatting">
      <ToolButton title="Bold" active={state.bold} disabled={disabled} onClick={() => chain().toggleBold().run()}>
        <Bold />
      </ToolButton>
      <ToolButton title="Italic" active={state.italic} disabled={disabled} onClick={() => chain().toggleItalic().run()}>
        <Italic />
      </ToolButton>
      <ToolButton title="Heading 1" active={state.h1} disabled={disabled} onClick={() => chain().toggleHeading({ level: 1 }).run()}>
        <Heading1 />
      </ToolButton>
      <ToolButton title="Heading 2" active={state.h2} disabled={disabled} onClick={() => chain().toggleHeading({ level: 2 }).run()}>
        <Heading2 />
      </ToolButton>
      <ToolButton title="Bullet List" active={state.bulletList} disabled={disabled} onClick={() => chain().toggleBulletList().run()}>
        <List />
      </ToolButton>
      <ToolButton title="Numbered List" active={state.orderedList} disabled={disabled} onClick={() => chain().toggleOrderedList().run()}>
        <ListOrdered />
      </ToolButton>
      <ToolButton title="Code Block" active={state.codeBlock} disabled={disabled} onClick={() => chain().toggleCodeBlock().run()}>
        <SquareCode />
      </ToolButton>
    </div>
  );
}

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
      {editable && <PostToolbar editor={editor} disabled={disabled} />}
      <EditorContent editor={editor} />
    </div>
  );
}
