/** Whether composer HTML shows any text (mentions and emoji count; empty paragraphs and breaks do not). */
const ENTITY = /&(nbsp|#160|#xa0);/gi;
const TAG = /<[^>]*>/g;

export function isBlankHtml(html: string): boolean {
  return html.replace(TAG, "").replace(ENTITY, " ").trim() === "";
}
