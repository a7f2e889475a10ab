/**
 * The board store's entities as plain data and the pure changes on them.
 * Every id list is sorted by position, ties by id (plain text comparison),
 * and holds only ids present in the maps; each card id sits in exactly one
 * list's ids. A record from the service replaces a stored one only when it is
 * not older (by `updatedAt`), so a late answer never undoes a newer event.
 */
import type { TaskBoard, TaskCard, TaskList } from "./records";

export interface BoardEntities {
  boards: Readonly<Record<string, TaskBoard>>;
  boardOrder: readonly string[];
  lists: Readonly<Record<string, TaskList>>;
  cards: Readonly<Record<string, TaskCard>>;
  listIdsByBoard: Readonly<Record<string, readonly string[]>>;
  cardIdsByList: Readonly<Record<string, readonly string[]>>;
}

export const emptyEntities: BoardEntities = {
  boards: {},
  boardOrder: [],
  lists: {},
  cards: {},
  listIdsByBoard: {},
  cardIdsByList: {},
};

function compareText(a: string, b: string): number {
  return a < b ? -1 : a > b ? 1 : 0;
}

function byPosition<T extends { id: string; position: number }>(records: Readonly<Record<string, T>>) {
  return (a: string, b: string) => {
    const pa = records[a]?.position ?? 0;
    const pb = records[b]?.position ?? 0;
    return pa !== pb ? pa - pb : compareText(a, b);
  };
}

function boardOrderOf(boards: Readonly<Record<string, TaskBoard>>): string[] {
  return Object.values(boards)
    .sort((a, b) => (a.createdAt !== b.createdAt ? a.createdAt - b.createdAt : compareText(a.id, b.id)))
    .map((board) => board.id);
}

function without<T>(record: Readonly<Record<string, T>>, keys: Iterable<string>): Record<string, T> {
  const drop = new Set(keys);
  return Object.fromEntries(Object.entries(record).filter(([key]) => !drop.has(key)));
}

/** Whether `incoming` may replace `stored`: a service record older than the stored one may not. */
function isNotOlder(stored: { updatedAt: number } | undefined, incoming: { updatedAt: number }): boolean {
  return !stored || incoming.updatedAt >= stored.updatedAt;
}

export function upsertBoard(state: BoardEntities, board: TaskBoard): BoardEntities {
  if (!isNotOlder(state.boards[board.id], board)) return state;
  const boards = { ...state.boards, [board.id]: board };
  return { ...state, boards, boardOrder: boardOrderOf(boards) };
}

export function removeBoard(state: BoardEntities, boardId: string): BoardEntities {
  const listIds = Object.values(state.lists).filter((l) => l.boardId === boardId).map((l) => l.id);
  const cardIds = Object.values(state.cards).filter((c) => c.boardId === boardId).map((c) => c.id);
  const boards = without(state.boards, [boardId]);
  return {
    boards,
    boardOrder: boardOrderOf(boards),
    lists: without(state.lists, listIds),
    cards: without(state.cards, cardIds),
    listIdsByBoard: without(state.listIdsByBoard, [boardId]),
    cardIdsByList: without(state.cardIdsByList, listIds),
  };
}

/** A list from the service: put unless the stored copy is newer. */
export function upsertList(state: BoardEntities, list: TaskList): BoardEntities {
  return isNotOlder(state.lists[list.id], list) ? putList(state, list) : state;
}

/** Puts a list whatever its time (the user's own optimistic change). */
export function putList(state: BoardEntities, list: TaskList): BoardEntities {
  const lists = { ...state.lists, [list.id]: list };
  const listIdsByBoard: Record<string, readonly string[]> = {};
  for (const [boardId, ids] of Object.entries(state.listIdsByBoard)) {
    listIdsByBoard[boardId] = boardId === list.boardId ? ids : ids.filter((id) => id !== list.id);
  }
  const ids = (listIdsByBoard[list.boardId] ?? []).filter((id) => id !== list.id);
  listIdsByBoard[list.boardId] = [...ids, list.id].sort(byPosition(lists));
  const cardIdsByList = state.cardIdsByList[list.id] ? state.cardIdsByList : { ...state.cardIdsByList, [list.id]: [] };
  return { ...state, lists, listIdsByBoard, cardIdsByList };
}

export function removeList(state: BoardEntities, listId: string): BoardEntities {
  const list = state.lists[listId];
  const cardIds = state.cardIdsByList[listId] ?? [];
  const listIdsByBoard = list
    ? { ...state.listIdsByBoard, [list.boardId]: (state.listIdsByBoard[list.boardId] ?? []).filter((id) => id !== listId) }
    : state.listIdsByBoard;
  return {
    ...state,
    lists: without(state.lists, [listId]),
    cards: without(state.cards, cardIds),
    listIdsByBoard,
    cardIdsByList: without(state.cardIdsByList, [listId]),
  };
}

/** Puts a card (always, whatever its time): the local form used by previews and optimistic changes. */
export function putCard(state: BoardEntities, card: TaskCard): BoardEntities {
  const cards = { ...state.cards, [card.id]: card };
  const cardIdsByList: Record<string, readonly string[]> = {};
  for (const [listId, ids] of Object.entries(state.cardIdsByList)) {
    cardIdsByList[listId] = listId === card.listId || !ids.includes(card.id) ? ids : ids.filter((id) => id !== card.id);
  }
  const own = (cardIdsByList[card.listId] ?? []).filter((id) => id !== card.id);
  cardIdsByList[card.listId] = [...own, card.id].sort(byPosition(cards));
  return { ...state, cards, cardIdsByList };
}

/** A card from the service: put unless the stored copy is newer. */
export function upsertCard(state: BoardEntities, card: TaskCard): BoardEntities {
  return isNotOlder(state.cards[card.id], card) ? putCard(state, card) : state;
}

export function removeCard(state: BoardEntities, cardId: string): BoardEntities {
  const cardIdsByList: Record<string, readonly string[]> = {};
  for (const [listId, ids] of Object.entries(state.cardIdsByList)) {
    cardIdsByList[listId] = ids.includes(cardId) ? ids.filter((id) => id !== cardId) : ids;
  }
  return { ...state, cards: without(state.cards, [cardId]), cardIdsByList };
}

/** A loaded board replaces everything of that board. */
export function applyLoadedBoard(state: BoardEntities, board: TaskBoard, lists: TaskList[], cards: TaskCard[]): BoardEntities {
  let next = removeBoard(state, board.id);
  const boards = { ...next.boards, [board.id]: board };
  const listMap = { ...next.lists };
  for (const list of lists) listMap[list.id] = list;
  const cardMap = { ...next.cards };
  const cardIdsByList: Record<string, readonly string[]> = { ...next.cardIdsByList };
  for (const list of lists) cardIdsByList[list.id] = [];
  for (const card of cards) {
    if (!listMap[card.listId]) continue;
    cardMap[card.id] = card;
    cardIdsByList[card.listId] = [...(cardIdsByList[card.listId] ?? []), card.id];
  }
  const sortCards = byPosition(cardMap);
  for (const list of lists) cardIdsByList[list.id] = [...(cardIdsByList[list.id] ?? [])].sort(sortCards);
  next = {
    boards,
    boardOrder: boardOrderOf(boards),
    lists: listMap,
    cards: cardMap,
    listIdsByBoard: { ...next.listIdsByBoard, [board.id]: lists.map((l) => l.id).sort(byPosition(listMap)) },
    cardIdsByList,
  };
  return next;
}

/** The board list replaces the boards; lists and cards stay. */
export function applyLoadedBoards(state: BoardEntities, boards: TaskBoard[]): BoardEntities {
  const map: Record<string, TaskBoard> = {};
  for (const board of boards) map[board.id] = board;
  return { ...state, boards: map, boardOrder: boardOrderOf(map) };
}

/** A preview while dragging: the card's list and position change; nothing when both are equal already. */
export function moveCardLocal(state: BoardEntities, cardId: string, listId: string, position: number): BoardEntities {
  const card = state.cards[cardId];
  if (!card || (card.listId === listId && card.position === position)) return state;
  return putCard(state, { ...card, listId, position });
}
