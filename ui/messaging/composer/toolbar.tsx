/**
 * The formatting buttons above a rich-text editor; each shows whether its format is active at
 * the cursor. The message composer shows `COMPOSER_TOOLS`; other editors pass their own set.
 */
import type { Editor } from "@tiptap/core";
import { useEditorState } from "@tiptap/react";
import { Bold, Code, Heading1, Heading2, Italic, Link, List, ListOrdered, SquareCode, Strikethrough, type LucideIcon } from "lucide-react";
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

interface Tool {
  icon: LucideIcon;
  isActive(editor: Editor): boolean;
  run(editor: Editor): void;
}

const chain = (editor: Editor) => editor.chain().focus();

const TOOLS = {
  bold: { icon: Bold, isActive: (e) => e.isActive("bold"), run: (e) => chain(e).toggleBold().run() },
  italic: { icon: Italic, isActive: (e) => e.isActive("italic"), run: (e) => chain(e).toggleItalic().run() },
  strike: { icon: Strikethrough, isActive: (e) => e.isActive("strike"), run: (e) => chain(e).toggleStrike().run() },
  heading1: { icon: Heading1, isActive: (e) => e.isActive("heading", { level: 1 }), run: (e) => chain(e).toggleHeading({ level: 1 }).run() },
  heading2: { icon: Heading2, isActive: (e) => e.isActive("heading", { level: 2 }), run: (e) => chain(e).toggleHeading({ level: 2 }).run() },
  link: { icon: Link, isActive: (e) => e.isActive("link"), run: promptForLink },
  bulletList: { icon: List, isActive: (e) => e.isActive("bulletList"), run: (e) => chain(e).toggleBulletList().run() },
  orderedList: { icon: ListOrdered, isActive: (e) => e.isActive("orderedList"), run: (e) => chain(e).toggleOrderedList().run() },
  code: { icon: Code, isActive: (e) => e.isActive("code"), run: (e) => chain(e).toggleCode().run() },
  codeBlock: { icon: SquareCode, isActive: (e) => e.isActive("codeBlock"), run: (e) => chain(e).toggleCodeBlock().run() },
} satisfies Record<string, Tool>;

export type ToolName = keyof typeof TOOLS;

/** One button (a tool with its title) or a separator between groups. */
export type ToolbarItem = { tool: ToolName; title: string } | "separator";

export const COMPOSER_TOOLS: readonly ToolbarItem[] = [
  { tool: "bold", title: "Bold (Cmd+B)" },
  { tool: "italic", title: "Italic (Cmd+I)" },
  { tool: "strike", title: "Strikethrough" },
  "separator",
  { tool: "link", title: "Add Link (Cmd+K)" },
  { tool: "bulletList", title: "Bullet List" },
  { tool: "orderedList", title: "Numbered List" },
  "separator",
  { tool: "code", title: "Code" },
  { tool: "codeBlock", title: "Code Block" },
];

export interface EditorToolbarProps {
  editor: Editor;
  disabled: boolean;
  tools?: readonly ToolbarItem[];
  /** Spacing and borders of the bar (the composer's by default). */
  className?: string;
}

export function EditorToolbar({ editor, disabled, tools = COMPOSER_TOOLS, className = "px-2 pt-1.5" }: EditorToolbarProps) {
  const active = useEditorState({
    editor,
    selector: ({ editor: e }) => tools.map((item) => item !== "separator" && TOOLS[item.tool].isActive(e)),
  });
  return (
    <div className={cn("flex items-center gap-0.5", className)} role="toolbar" aria-label="Formatting">
      {tools.map((item, index) => {
        if (item === "separator") return <Separator key={`separator-${index}`} />;
        const { icon: Icon, run } = TOOLS[item.tool];
        return (
          <ToolButton key={item.tool} title={item.title} active={active[index] === true} disabled={disabled} onClick={() => run(editor)}>
            <Icon />
          </ToolButton>
        );
      })}
    </div>
  );
}
