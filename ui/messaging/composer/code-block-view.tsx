/** A code block in the editor with its language selector above the code. */
import { NodeViewContent, NodeViewWrapper, type ReactNodeViewProps } from "@tiptap/react";

export const EDITOR_LANGUAGES = ["html", "css", "javascript", "typescript", "python", "java"] as const;

export function CodeBlockView({ node, updateAttributes, editor }: ReactNodeViewProps) {
  const language = typeof node.attrs.language === "string" && node.attrs.language !== "" ? node.attrs.language : "plaintext";
  return (
    <NodeViewWrapper className="relative my-1.5" data-code-block="">
      <select
        contentEditable={false}
        aria-label="Code language"
        value={language}
        disabled={!editor.isEditable}
        onChange={(event) => updateAttributes({ language: event.target.value })}
        className="absolute top-1.5 right-1.5 z-10 rounded border border-white/15 bg-[#23262e] px-1.5 py-0.5 text-[11px] text-[#e6e6eb]"
      >
        <option value="null">auto</option>
        <option disabled>—</option>
        <option value="plaintext">plaintext</option>
        {EDITOR_LANGUAGES.map((name) => (
          <option key={name} value={name}>
            {name}
          </option>
        ))}
      </select>
      <pre className="!my-0 pr-28">
        <NodeViewContent<"code"> as="code" className={language !== "plaintext" ? `language-${language}` : undefined} />
      </pre>
    </NodeViewWrapper>
  );
}
