/** The box that edits an existing message in place: the editor with Save and Cancel. */
import { useRef, useState } from "react";
import { Button } from "../../components/button";
import { MessageRichTextEditor, type MessageRichTextEditorHandle } from "./message-editor";

export interface InlineMessageEditorProps {
  initialHtml: string;
  /** Sends the edit; a rejection keeps the editor open. */
  onSave(html: string): Promise<void>;
  onCancel(): void;
  placeholder?: string;
}

export function InlineMessageEditor({ initialHtml, onSave, onCancel, placeholder = "Edit message..." }: InlineMessageEditorProps) {
  const editorRef = useRef<MessageRichTextEditorHandle>(null);
  const [saving, setSaving] = useState(false);

  const save = async () => {
    const html = editorRef.current?.getContent() ?? initialHtml;
    setSaving(true);
    try {
      await onSave(html);
    } catch (error) {
      console.error("Failed to edit message:", error);
    } finally {
      setSaving(false);
    }
  };

  return (
    <div
      className="mt-1 rounded-lg border border-input bg-surface-raised"
      onKeyDown={(event) => {
        if (event.key === "Escape" && !event.defaultPrevented) {
          event.preventDefault();
          onCancel();
        }
      }}
      data-inline-editor=""
    >
      <MessageRichTextEditor ref={editorRef} placeholder={placeholder} content={initialHtml} surface="inline" autoFocus disabled={saving} />
      <div className="flex justify-end gap-2 px-2 pb-2">
        <Button variant="ghost" size="sm" onClick={onCancel} disabled={saving}>
          Cancel
        </Button>
        <Button size="sm" onClick={() => void save()} disabled={saving}>
          {saving ? "Saving..." : "Save"}
        </Button>
      </div>
    </div>
  );
}
