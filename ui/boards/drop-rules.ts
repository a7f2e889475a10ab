/** Where a dragged card or list lands: pure rules on the board entities. */
import type { BoardEntities } from "./entities";
import { positionBetween } from "./positions";

export type DropTarget = { kind: "card"; id: string } | { kind: "list"; id: string };

export interface CardPlacement {
  listId: string;
  index: number;
  position: number;
}

function cardIdsWithout(state: BoardEntities, listId: string, cardId: string): readonly string[] {
  return (state.cardIdsByList[listId] ?? []).filter((id) => id !== cardId);
}

function placeAt(state: BoardEntities, listId: string, others: readonly string[], index: number): CardPlacement {
  const before = index > 0 ? state.cards[others[index - 1] ?? ""]?.position : undefined;
  const after = index < others.length ? state.cards[others[index] ?? ""]?.position : undefined;
  return { listId, index, position: positionBetween(before, after) };
}

/**
 * The place a card dropped on `target` takes. `topBelowMiddle`: whether the
 * dragged card's top edge is lower than the middle of the target card. Within
 * the list the drag started from, the card goes below a card it stood before
 * and above one it stood after; anywhere else the edges decide. `origin` is
 * the board as the drag found it: the preview of a drag moves the card into
 * the list it hovers, and judging by that moved place would drop a card
 * hovered below the last card above it instead.
 */
export function cardPlacement(state: BoardEntities, cardId: string, target: DropTarget, topBelowMiddle: boolean, origin: BoardEntities = state): CardPlacement | null {
  const card = state.cards[cardId];
  if (!card) return null;
  if (target.kind === "list") {
    const list = state.lists[target.id];
    if (!list || list.boardId !== card.boardId) return null;
    const others = cardIdsWithout(state, target.id, cardId);
    return placeAt(state, target.id, others, others.length);
  }
  const over = state.cards[target.id];
  if (!over || over.id === cardId || over.boardId !== card.boardId) return null;
  const destination = over.listId;
  const startList = (origin.cards[cardId] ?? card).listId;
  const own = origin.cardIdsByList[startList] ?? [];
  const inOwnList = over.listId === startList && own.includes(over.id) && own.includes(cardId);
  const below = inOwnList ? own.indexOf(cardId) < own.indexOf(over.id) : topBelowMiddle;
  const others = cardIdsWithout(state, destination, cardId);
  const index = others.indexOf(over.id) + (below ? 1 : 0);
  return placeAt(state, destination, others, index);
}

/** Whether a placement leaves the card where the snapshot had it. */
export function isSamePlace(snapshot: BoardEntities, cardId: string, placement: CardPlacement): boolean {
  const card = snapshot.cards[cardId];
  if (!card || card.listId !== placement.listId) return false;
  return cardIdsWithout(snapshot, card.listId, "").indexOf(cardId) === placement.index;
}

/** The position of a list dropped on list `overId`, or null for a drop on itself. */
export function listDropPosition(state: BoardEntities, listId: string, overId: string): number | null {
  const list = state.lists[listId];
  const over = state.lists[overId];
  if (!list || !over || listId === overId || over.boardId !== list.boardId) return null;
  const order = state.listIdsByBoard[list.boardId] ?? [];
  const index = order.indexOf(overId);
  const shortened = order.filter((id) => id !== listId);
  const before = index > 0 ? state.lists[shortened[index - 1] ?? ""]?.position : undefined;
  const after = index < shortened.length ? state.lists[shortened[index] ?? ""]?.position : undefined;
  return positionBetween(before, after);
}
