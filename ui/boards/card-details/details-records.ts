/** The card details record the service answers, read from untrusted JSON, and its optimistic changes. */
import type { Attachment } from "../../messaging/store";
import { normaliseAttachment } from "../../messaging/store/normalize";
import { idText, isRecord, textOrNull } from "../../shared/values";

export interface TaskLabel { id: string; boardId: string; name: string; color: string; createdBy: string; createdAt: number; updatedAt: number }
export interface TaskChecklistItem { id: string; checklistId: string; text: string; checked: boolean; position: number; createdBy: string; createdAt: number; updatedAt: number }
export interface TaskChecklist { id: string; cardId: string; title: string; position: number; createdBy: string; createdAt: number; updatedAt: number; items: TaskChecklistItem[] }
export interface TaskComment { id: string; cardId: string; body: string; createdBy: string; createdAt: number; updatedAt: number }
export interface TaskActivity { id: string; createdBy: string; message: string; createdAt: number }

export interface CardDetails {
  labels: TaskLabel[];
  availableLabels: TaskLabel[];
  checklists: TaskChecklist[];
  attachments: Attachment[];
  comments: TaskComment[];
  activities: TaskActivity[];
}

export const LABEL_COLOURS = ["#3d7a57", "#0c66e4", "#f5cd47", "#f87168", "#9f8fef", "#579dff"] as const;

const num = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : 0);
const str = (v: unknown) => textOrNull(v) ?? "";
const arr = (v: unknown) => (Array.isArray(v) ? v.filter(isRecord) : []);

function label(r: Record<string, unknown>): TaskLabel {
  return { id: idText(r.id) ?? "", boardId: str(r.boardId), name: str(r.name), color: str(r.color), createdBy: str(r.createdBy), createdAt: num(r.createdAt), updatedAt: num(r.updatedAt) };
}

export function readDetails(value: unknown): CardDetails | null {
  if (!isRecord(value)) return null;
  return {
    labels: arr(value.labels).map(label),
    availableLabels: arr(value.availableLabels).map(label),
    checklists: arr(value.checklists).map((c) => ({
      id: idText(c.id) ?? "", cardId: str(c.cardId), title: str(c.title), position: num(c.position), createdBy: str(c.createdBy), createdAt: num(c.createdAt), updatedAt: num(c.updatedAt),
      items: arr(c.items).map((i) => ({ id: idText(i.id) ?? "", checklistId: str(i.checklistId), text: str(i.text), checked: i.checked === true, position: num(i.position), createdBy: str(i.createdBy), createdAt: num(i.createdAt), updatedAt: num(i.updatedAt) })),
    })),
    attachments: arr(value.attachments).map((a) => normaliseAttachment({ ...a, uploadedAt: a.uploadedAt ?? a.createdAt })).filter((a) => a.id !== "" && a.url !== ""),
    comments: arr(value.comments).map((c) => ({ id: idText(c.id) ?? "", cardId: str(c.cardId), body: str(c.body), createdBy: str(c.createdBy), createdAt: num(c.createdAt), updatedAt: num(c.updatedAt) })),
    activities: arr(value.activities).map((a) => ({ id: idText(a.id) ?? "", createdBy: str(a.createdBy), message: str(a.message), createdAt: num(a.createdAt) })),
  };
}

/** "Uploaded" and the local date and time of an attachment's upload; nothing for a missing or invalid time. */
export function attachedAtText(uploadedAt: string | number | null): string {
  if (uploadedAt === null || uploadedAt === "") return "";
  const at = new Date(uploadedAt);
  if (Number.isNaN(at.getTime())) return "";
  return `Uploaded ${at.toLocaleString(undefined, { dateStyle: "medium", timeStyle: "short" })}`;
}

export type DetailsChange = (details: CardDetails) => CardDetails;

export const isUnsaved = (id: string) => id.startsWith("optimistic-");

/** The share of checked items as a whole percentage (0 without items). */
export function checklistProgress(items: readonly TaskChecklistItem[]): number {
  if (items.length === 0) return 0;
  return Math.round((items.filter((i) => i.checked).length / items.length) * 100);
}

/** The details shown: the last details from the service with every pending change on top, in order. */
export function shownDetails(last: CardDetails, pending: readonly { change: DetailsChange }[]): CardDetails {
  return pending.reduce((details, p) => p.change(details), last);
}

export const changes = {
  addLabel: (labelId: string): DetailsChange => (d) => {
    const found = d.availableLabels.find((l) => l.id === labelId);
    if (!found || d.labels.some((l) => l.id === labelId)) return d;
    return { ...d, labels: [...d.labels, found] };
  },
  createLabel: (labelRecord: TaskLabel): DetailsChange => (d) => ({ ...d, labels: [...d.labels, labelRecord], availableLabels: [...d.availableLabels, labelRecord] }),
  removeLabel: (labelId: string): DetailsChange => (d) => ({ ...d, labels: d.labels.filter((l) => l.id !== labelId) }),
  addChecklist: (checklist: TaskChecklist): DetailsChange => (d) => {
    const duplicate = d.checklists.some((c) => c.id === checklist.id || (!isUnsaved(c.id) && c.title === checklist.title && c.createdBy === checklist.createdBy && checklist.createdAt - c.createdAt <= 30_000 && checklist.createdAt >= c.createdAt));
    if (duplicate) return d;
    const top = d.checklists.reduce((max, c) => Math.max(max, c.position), 0);
    return { ...d, checklists: [...d.checklists, { ...checklist, position: top + 1024 }] };
  },
  renameChecklist: (id: string, title: string, now: number): DetailsChange => (d) => ({ ...d, checklists: d.checklists.map((c) => (c.id === id ? { ...c, title, updatedAt: now } : c)) }),
  deleteChecklist: (id: string): DetailsChange => (d) => ({ ...d, checklists: d.checklists.filter((c) => c.id !== id) }),
  addItem: (checklistId: string, item: TaskChecklistItem, now: number): DetailsChange => (d) => ({
    ...d,
    checklists: d.checklists.map((c) => c.id !== checklistId ? c : {
      ...c, updatedAt: now, items: [...c.items, { ...item, position: c.items.reduce((m, i) => Math.max(m, i.position), 0) + 1024 }],
    }),
  }),
  updateItem: (itemId: string, patch: { checked?: boolean; text?: string }, now: number): DetailsChange => (d) => ({
    ...d, checklists: d.checklists.map((c) => ({ ...c, items: c.items.map((i) => (i.id === itemId ? { ...i, ...patch, updatedAt: now } : i)) })),
  }),
  deleteItem: (itemId: string): DetailsChange => (d) => ({ ...d, checklists: d.checklists.map((c) => ({ ...c, items: c.items.filter((i) => i.id !== itemId) })) }),
  addComment: (comment: TaskComment): DetailsChange => (d) => ({ ...d, comments: [comment, ...d.comments] }),
  deleteComment: (id: string): DetailsChange => (d) => ({ ...d, comments: d.comments.filter((c) => c.id !== id) }),
};
