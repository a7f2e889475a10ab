/** The task-board records the service sends, read from untrusted JSON. */
import { idText, isRecord, textOrNull } from "../shared/values";

export interface TaskBoard {
  id: string;
  name: string;
  createdBy: string;
  createdAt: number;
  updatedAt: number;
}

export interface TaskList {
  id: string;
  boardId: string;
  name: string;
  position: number;
  createdAt: number;
  updatedAt: number;
}

export interface TaskCard {
  id: string;
  boardId: string;
  listId: string;
  title: string;
  description: string | null;
  assigneeId: string | null;
  dueDate: number | null;
  position: number;
  createdBy: string;
  createdAt: number;
  updatedAt: number;
}

function num(value: unknown, fallback = 0): number {
  return typeof value === "number" && Number.isFinite(value) ? value : fallback;
}

export function readBoard(value: unknown): TaskBoard | null {
  if (!isRecord(value)) return null;
  const id = idText(value.id);
  if (!id) return null;
  return {
    id,
    name: textOrNull(value.name) ?? "",
    createdBy: idText(value.createdBy) ?? "",
    createdAt: num(value.createdAt),
    updatedAt: num(value.updatedAt),
  };
}

export function readList(value: unknown): TaskList | null {
  if (!isRecord(value)) return null;
  const id = idText(value.id);
  const boardId = idText(value.boardId);
  if (!id || !boardId) return null;
  return {
    id,
    boardId,
    name: textOrNull(value.name) ?? "",
    position: num(value.position),
    createdAt: num(value.createdAt),
    updatedAt: num(value.updatedAt),
  };
}

export function readCard(value: unknown): TaskCard | null {
  if (!isRecord(value)) return null;
  const id = idText(value.id);
  const boardId = idText(value.boardId);
  const listId = idText(value.listId);
  if (!id || !boardId || !listId) return null;
  const due = value.dueDate;
  return {
    id,
    boardId,
    listId,
    title: textOrNull(value.title) ?? "",
    description: textOrNull(value.description),
    assigneeId: idText(value.assigneeId),
    dueDate: typeof due === "number" && Number.isFinite(due) ? due : null,
    position: num(value.position),
    createdBy: idText(value.createdBy) ?? "",
    createdAt: num(value.createdAt),
    updatedAt: num(value.updatedAt),
  };
}

export function readAll<T>(value: unknown, read: (item: unknown) => T | null): T[] {
  if (!Array.isArray(value)) return [];
  return value.map(read).filter((item): item is T => item !== null);
}
