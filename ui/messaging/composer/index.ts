/**
 * The composer's public pieces: the channel `Composer`, the editor itself
 * (`MessageRichTextEditor`, also used by thread replies), the inline edit box,
 * the placeholder rule, the mention and slash-command items and the drafts.
 */
export { Composer, type ComposerProps } from "./composer";
export { InlineMessageEditor, type InlineMessageEditorProps } from "./inline-editor";
export { MessageRichTextEditor, EMPTY_DOCUMENT, type MessageRichTextEditorHandle, type MessageRichTextEditorProps } from "./message-editor";
export { composerPlaceholder } from "./placeholder";
export { BROADCAST_ITEMS, mentionSuggestions, memberItem, type MemberLike, type MentionItem, type SlashCommand } from "./mention-items";
export { clearAllDrafts, clearDraft, isBlankHtml, loadDraft, onDraftReplaced, replaceDraft, saveDraft } from "./drafts";
