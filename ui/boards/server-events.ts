/** The "task-" frames of the real-time connection, read and applied to the board entities. */
import { idText, isRecord, type JsonRecord } from "../shared/values";
import { removeBoard, removeCard, removeList, upsertBoard, upsertCard, upsertList, type BoardEntities } from "./entities";
import { readBoard, readCard, readList, type TaskBoard, type TaskCard, type TaskList } from "./records";

export type BoardEvent =
  | { kind: "board"; board: TaskBoard }
  | { kind: "board-deleted"; boardId: string }
  | { kind: "list"; list: TaskList }
  | { kind: "list-deleted"; listId: string }
  | { kind: "card"; card: TaskCard }
  | { kind: "card-deleted"; cardId: string }
  | { kind: "details"; cardId: string };

export function readBoardEvent(frame: JsonRecord): { actorId: string | null; event: BoardEvent } | null {
  const actorId = idText(frame.actorId);
  const type = frame.type;
  const wrap = (event: BoardEvent | null) => (event ? { actorId, event } : null);
  const id = (key: string) => idText(frame[key]);
  switch (type) {
    case "task-board-created":
    case "task-board-updated": {
      const board = readBoard(frame.board);
      return wrap(board && { kind: "board", board });
    }
    case "task-board-deleted": {
      const boardId = id("boardId");
      return wrap(boardId ? { kind: "board-deleted", boardId } : null);
    }
    case "task-list-created":
    case "task-list-updated": {
      const list = readList(frame.list);
      return wrap(list && { kind: "list", list });
    }
    case "task-list-deleted": {
      const listId = id("listId");
      return wrap(listId ? { kind: "list-deleted", listId } : null);
    }
    case "task-card-created":
    case "task-card-updated":
    case "task-card-moved": {
      const card = readCard(frame.card);
      return wrap(card && { kind: "card", card });
    }
    case "task-card-deleted": {
      const cardId = id("cardId");
      return wrap(cardId ? { kind: "card-deleted", cardId } : null);
    }
    case "task-card-details-updated": {
      const cardId = id("cardId");
      return wrap(cardId ? { kind: "details", cardId } : null);
    }
    default:
      return null;
  }
}

export function applyBoardEvent(state: BoardEntities, event: BoardEvent): BoardEntities {
  switch (event.kind) {
    case "board":
      return upsertBoard(state, event.board);
    case "board-deleted":
      return removeBoard(state, event.boardId);
    case "list":
      return upsertList(state, event.list);
    case "list-deleted":
      return removeList(state, event.listId);
    case "card":
      // A card of a list this client does not hold belongs to a board it has not loaded.
      if (state.lists[event.card.listId]) return upsertCard(state, event.card);
      return state.cards[event.card.id] ? removeCard(state, event.card.id) : state;
    case "card-deleted":
      return removeCard(state, event.cardId);
    case "details":
      return state;
  }
}

export function isRecordFrame(value: unknown): value is JsonRecord & { type: string } {
  return isRecord(value) && typeof value.type === "string";
}
