/**
 * The editor's configuration: the kit with the marks and lists messages use,
 * highlighted code blocks, mentions, slash commands, the Enter rules and the
 * paste rule for code.
 */
import { Extension, type Editor, type AnyExtension } from "@tiptap/core";
import { ReactNodeViewRenderer, ReactRenderer } from "@tiptap/react";
import { CodeBlockLowlight } from "@tiptap/extension-code-block-lowlight";
import Mention from "@tiptap/extension-mention";
import { Placeholder } from "@tiptap/extensions";
import StarterKit from "@tiptap/starter-kit";
import Suggestion, { type SuggestionOptions, type SuggestionProps } from "@tiptap/suggestion";
import { Plugin, PluginKey } from "@tiptap/pm/state";
import { messageLowlight } from "../rendering/highlight";
import { CodeBlockView } from "./code-block-view";
import { mentionSuggestions, slashSuggestions, type MemberLike, type MentionItem, type SlashCommand } from "./mention-items";
import { detectPastedLanguage, isCodeLike } from "./paste-code";
import { MentionList, SlashList, type SuggestionListHandle } from "./suggestion-list";

/** The link schemes the editor accepts (and scheme-less addresses, which get "http"). */
export const EDITOR_LINK_SCHEMES = ["http", "https", "ftp", "ftps", "mailto", "tel", "callto", "sms", "cid", "xmpp"];

/** What the extensions read from the mounted editor while it lives. */
export interface EditorRuntime {
  members(): readonly MemberLike[];
  slashCommands(): readonly SlashCommand[];
  hasAttachments(): boolean;
  submitOnEnter(): boolean;
  /** Reports the current HTML to the owner before a submit. */
  reportChange(html: string): void;
  popups: { mention: boolean; slash: boolean };
}

const CODE_FENCE = /^```([a-z]*)$/;

/** The document as the service stores it; an empty one is "<p></p>". */
export function editorHtml(editor: Editor): string {
  return editor.isEmpty ? "<p></p>" : editor.getHTML();
}

/** Renders a suggestion popup with React and mounts it at the cursor. */
function popupRenderer<T>(
  component: typeof MentionList | typeof SlashList,
  flag: keyof EditorRuntime["popups"],
  runtime: EditorRuntime,
): SuggestionOptions<T>["render"] {
  return () => {
    let renderer: ReactRenderer<SuggestionListHandle> | null = null;
    let unmount: (() => void) | null = null;
    const propsOf = (props: SuggestionProps<T>) => ({ items: props.items, command: props.command });
    return {
      onStart(props) {
        runtime.popups[flag] = true;
        renderer = new ReactRenderer<SuggestionListHandle>(component as never, { props: propsOf(props), editor: props.editor });
        unmount = props.mount(renderer.element as HTMLElement);
      },
      onUpdate(props) {
        renderer?.updateProps(propsOf(props));
      },
      onKeyDown({ event }) {
        if (event.key === "Escape") {
          // Escape closes the list and nothing else (no panel or dialog behind it).
          event.stopPropagation();
          return true;
        }
        return renderer?.ref?.onKeyDown(event) ?? false;
      },
      onExit() {
        runtime.popups[flag] = false;
        unmount?.();
        renderer?.destroy();
        unmount = null;
        renderer = null;
      },
    };
  };
}

/** Enter sends, Shift+Enter breaks the line; both ahead of the kit's own keys. */
function keyboardExtension(runtime: EditorRuntime) {
  return Extension.create({
    name: "customKeyboard",
    priority: 1000,
    addKeyboardShortcuts() {
      return {
        Enter: ({ editor }) => {
          if (!runtime.submitOnEnter() || runtime.popups.mention || runtime.popups.slash) return false;
          if (turnFenceIntoCodeBlock(editor)) return true;
          const hasText = editor.getText().trim() !== "";
          if (!hasText && !runtime.hasAttachments()) return false;
          runtime.reportChange(editorHtml(editor));
          const form = (editor.view.dom as HTMLElement).closest("form");
          requestAnimationFrame(() => {
            form?.dispatchEvent(new Event("submit", { cancelable: true, bubbles: true }));
          });
          return true;
        },
        "Shift-Enter": ({ editor }) => {
          if (editor.isActive("codeBlock")) return editor.commands.newlineInCode();
          return editor.commands.first(({ commands }) => [
            () => commands.splitListItem("listItem"),
            () => commands.createParagraphNear(),
            () => commands.liftEmptyBlock(),
            () => commands.splitBlock(),
          ]);
        },
      };
    },
  });
}

/** A paragraph holding only ``` and an optional language becomes a code block. */
function turnFenceIntoCodeBlock(editor: Editor): boolean {
  const { $from, empty } = editor.state.selection;
  if (!empty || $from.parent.type.name !== "paragraph") return false;
  const match = CODE_FENCE.exec($from.parent.textContent);
  if (!match) return false;
  const start = $from.start();
  return editor
    .chain()
    .deleteRange({ from: start, to: start + $from.parent.content.size })
    .setNode("codeBlock", { language: match[1] || null })
    .run();
}

/** Pasted plain text that looks like code arrives as one code block. */
function pasteCodeExtension() {
  return Extension.create({
    name: "pasteCode",
    addProseMirrorPlugins() {
      const editor = this.editor;
      return [pastePlugin(editor)];
    },
  });
}

function pastePlugin(editor: Editor) {
  return new Plugin({
    key: new PluginKey("pasteCode"),
    props: {
      handlePaste(_view, event) {
        const data = event.clipboardData;
        if (!data || data.types.includes("text/html") || editor.isActive("codeBlock")) return false;
        const text = data.getData("text/plain");
        if (!text || !isCodeLike(text)) return false;
        const language = detectPastedLanguage(text);
        return editor
          .chain()
          .insertContent({ type: "codeBlock", attrs: { language }, content: [{ type: "text", text }] })
          .run();
      },
    },
  });
}

export interface ExtensionOptions {
  /** Read on every draw, so the text can follow the open channel. */
  placeholder: () => string;
  runtime: EditorRuntime;
  withSlashCommands: boolean;
}

export function buildExtensions({ placeholder, runtime, withSlashCommands }: ExtensionOptions): AnyExtension[] {
  const extensions: AnyExtension[] = [
    StarterKit.configure({
      heading: false,
      blockquote: false,
      horizontalRule: false,
      codeBlock: false,
      paragraph: { HTMLAttributes: { class: "m-0 leading-normal" } },
      link: {
        autolink: true,
        linkOnPaste: true,
        openOnClick: false,
        defaultProtocol: "http",
        protocols: EDITOR_LINK_SCHEMES.filter((scheme) => scheme !== "http" && scheme !== "https"),
        isAllowedUri: (url, ctx) => {
          const scheme = /^([a-z][a-z0-9+.-]*):/i.exec(url.trim())?.[1]?.toLowerCase();
          if (scheme && !EDITOR_LINK_SCHEMES.includes(scheme)) return false;
          return ctx.defaultValidate(url);
        },
        HTMLAttributes: { class: "text-fg underline hover:text-fg-secondary", target: "_blank", rel: "noopener noreferrer nofollow" },
      },
      undoRedo: { depth: 100, newGroupDelay: 500 },
    }),
    CodeBlockLowlight.configure({ lowlight: messageLowlight, defaultLanguage: null }).extend({
      addNodeView() {
        return ReactNodeViewRenderer(CodeBlockView);
      },
    }),
    Placeholder.configure({ placeholder: () => placeholder() }),
    Mention.configure({
      HTMLAttributes: { class: "mention" },
      // The element the service reads, attributes in this order.
      renderHTML: ({ node }) => {
        const id = String(node.attrs.id ?? "");
        const label = String(node.attrs.label ?? id);
        return [
          "span",
          { "data-type": "mention", class: "mention", "data-id": id, "data-label": label, "data-mention-suggestion-char": "@" },
          `@${label}`,
        ];
      },
      suggestion: {
        char: "@",
        items: ({ query }) => mentionSuggestions(query, runtime.members()),
        render: popupRenderer<MentionItem>(MentionList, "mention", runtime),
        command: ({ editor, range, props }) => {
          const item = props as unknown as MentionItem;
          const nodeAfter = editor.view.state.selection.$to.nodeAfter;
          const overrideSpace = nodeAfter?.text?.startsWith(" ");
          const to = overrideSpace ? range.to + 1 : range.to;
          editor
            .chain()
            .focus()
            .insertContentAt({ from: range.from, to }, [
              { type: "mention", attrs: { id: item.id, label: item.label, mentionSuggestionChar: "@" } },
              { type: "text", text: " " },
            ])
            .run();
        },
      },
    }),
    keyboardExtension(runtime),
    pasteCodeExtension(),
  ];
  if (withSlashCommands) extensions.push(slashExtension(runtime));
  return extensions;
}

function slashExtension(runtime: EditorRuntime) {
  return Extension.create({
    name: "slashCommands",
    addProseMirrorPlugins() {
      return [
        Suggestion<SlashCommand, SlashCommand>({
          editor: this.editor,
          pluginKey: new PluginKey("slashCommands"),
          char: "/",
          startOfLine: true,
          allow: () => runtime.slashCommands().length > 0,
          items: ({ query }) => slashSuggestions(query, runtime.slashCommands()),
          render: popupRenderer<SlashCommand>(SlashList, "slash", runtime),
          command: ({ editor, range, props }) => {
            editor.chain().focus().deleteRange(range).run();
            props.action();
          },
        }),
      ];
    },
  });
}
