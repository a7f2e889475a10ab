/** The formatting buttons above the text; each shows whether its format is active at the cursor. */
import type { Editor } from "@tiptap/core";
import { useEditorState } from "@tiptap/react";
import { Bold, Code, Italic, Link, List, ListOrdered, SquareCode, Strikethrough } from "lucide-react";
import type { ReactNode } from "react";
import { cn } from "../../components/cn";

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

function Separator() {
  return <span className="mx-1 h-4 w-px bg-border" aria-hidden />;
}

/** Asks for an address and links the selection to it; a blank answer changes nothing. */
export function promptForLink(editor: Editor): void {
  const answer = window.prompt("Enter URL:");
  if (answer === null || answer.trim() === "") return;
  editor.chain().focus().extendMarkRange("link").setLink({ href: answer.trim() }).run();
}

export function EditorToolbar({ editor, disabled }: { editor: Editor; disabled: boolean }) {
  const state = useEditorState({
    editor,
    selector: ({ editor: e }) => ({
      bold: e.isActive("bold"),
      italic: e.isActive("italic"),
      strike: e.isActive("strike"),
      link: e.isActive("link"),
      bulletList: e.isActive("bulletList"),
      orderedList: e.isActive("orderedList"),
      code: e.isActive("code"),
      codeBlock: e.isActive("codeBlock"),
    }),
  });
  const chain = () => editor.chain().focus();
  return (
    <div className="flex items-center gap-0.5 px-2 pt-1.5" role="toolbar" aria-label="Formatting">
      <ToolButton title="Bold (Cmd+B)" active={state.bold} disabled={disabled} onClick={() => chain().toggleBold().run()}>
        <Bold />
      </ToolButton>
      <ToolButton title="Italic (Cmd+I)" active={state.italic} disabled={disabled} onClick={() => chain().toggleItalic().run()}>
        <Italic />
      </ToolButton>
      <ToolButton title="Strikethrough" active={state.strike} disabled={disabled} onClick={() => chain().toggleStrike().run()}>
        <Strikethrough />
      </ToolButton>
      <Separator />
      <ToolButton title="Add Link (Cmd+K)" active={state.link} disabled={disabled} onClick={() => promptForLink(editor)}>
        <Link />
      </ToolButton>
      <ToolButton title="Bullet List" active={state.bulletList} disabled={disabled} onClick={() => chain().toggleBulletList().run()}>
        <List />
      </ToolButton>
      <ToolButton title="Numbered List" active={state.orderedList} disabled={disabled} onClick={() => chain().toggleOrderedList().run()}>
        <ListOrdered />
      </ToolButton>
      <Separator />
      <ToolButton title="Code" active={state.code} disabled={disabled} onClick={() => chain().toggleCode().run()}>
        <Code />
      </ToolButton>
      <ToolButton title="Code Block" active={state.codeBlock} disabled={disabled} onClick={() => chain().toggleCodeBlock().run()}>
        <SquareCode />
      </ToolButton>
    </div>
  );
}
