/**
 * Collision rules of the board's drag and drop: a dragged list targets the
 * list whose centre is nearest; a dragged card targets what holds the pointer
 * (nearest first), else what it overlaps most, and a list with other cards
 * gives way to its card nearest the dragged card's centre.
 *
 * Only the lists are drop areas of the drag and drop context. A card target
 * is found here, among the cards of the lists under the pointer or the
 * dragged card, measured as the drag reaches them: registering a thousand
 * cards as drop areas made the context measure all of them (and walk each
 * one's ancestors for scroll containers) whenever one card moved, and
 * redraw every one of them whenever the target changed. The collision names
 * the target's list (so the context's "over" changes only between lists) and
 * carries the target itself in its data.
 */
import { closestCenter, pointerWithin, rectIntersection, type ClientRect, type Collision, type CollisionDetection, type DroppableContainer } from "@dnd-kit/core";

export const cardKey = (id: string) => `card:${id}`;
export const listKey = (id: string) => `list:${id}`;
export const listHandleKey = (id: string) => `list-handle:${id}`;

export function parseKey(key: string | number | null | undefined): { kind: "card" | "list"; id: string } | null {
  if (typeof key !== "string") return null;
  if (key.startsWith("card:")) return { kind: "card", id: key.slice(5) };
  if (key.startsWith("list:")) return { kind: "list", id: key.slice(5) };
  if (key.startsWith("list-handle:")) return { kind: "list", id: key.slice(12) };
  return null;
}

/** What a card drag is over: the key of a card or a list, and that element's rect when measured. */
export interface BoardTarget {
  key: string;
  rect: ClientRect | null;
}

/** The cards of the board as the collision rules need them. */
export interface CardGeometry {
  /** The card ids a list holds, in order. */
  cardsOf(listId: string): readonly string[];
  /** Where a card's element is on screen now, or null when it is not mounted. */
  rectOf(cardId: string): ClientRect | null;
}

/** The target a collision of `boardCollisions` carries. */
export function collisionTarget(collisions: readonly Collision[] | null | undefined): BoardTarget | null {
  const data: unknown = collisions?.[0]?.data;
  if (typeof data !== "object" || data === null || !("target" in data)) return null;
  const target = (data as { target: unknown }).target;
  if (typeof target !== "object" || target === null || typeof (target as BoardTarget).key !== "string") return null;
  return target as BoardTarget;
}

/** A stand-in drop area for a card, so the toolkit's own hit tests rank cards and lists together. */
function cardArea(key: string): DroppableContainer {
  return { id: key, key, data: { current: undefined }, disabled: false, node: { current: null }, rect: { current: null } };
}

function plainRect({ top, left, width, height }: ClientRect): ClientRect {
  return { top, left, width, height, bottom: top + height, right: left + width };
}

const sameRect = (a: ClientRect | null, b: ClientRect | null) =>
  a === b || (a !== null && b !== null && a.top === b.top && a.left === b.left && a.width === b.width && a.height === b.height);

export function boardCollisions(cards: CardGeometry): CollisionDetection {
  // The same answer while the target stays: the context hands the collisions
  // to everything that reads it, and a new array on every pointer move would
  // make React look through the whole board for those readers each time.
  let previous: Collision[] = [];
  const answer = (next: Collision[]): Collision[] => {
    const [a, b] = [previous[0], next[0]];
    const same = a === b || (a !== undefined && b !== undefined && a.id === b.id && sameTarget(collisionTarget(previous), collisionTarget(next)));
    if (!same || previous.length !== next.length) previous = next;
    return previous;
  };
  const sameTarget = (a: BoardTarget | null, b: BoardTarget | null) => a === b || (a !== null && b !== null && a.key === b.key && sameRect(a.rect, b.rect));
  return (args) => answer(detect(args));

  function detect(args: Parameters<CollisionDetection>[0]): Collision[] {
    const activeId = String(args.active.id);
    const lists = args.droppableContainers.filter((c) => String(c.id).startsWith("list:"));
    if (activeId.startsWith("list-handle:")) return closestCenter({ ...args, droppableContainers: lists });
    const draggedCard = parseKey(activeId)?.id;
    // The toolkit's rects read the scroll offsets of every scrolling ancestor
    // on each read of an edge; the hit tests below read each edge many times.
    const rects = new Map<string, ClientRect>();
    for (const list of lists) {
      const rect = args.droppableRects.get(list.id);
      if (rect) rects.set(String(list.id), plainRect(rect));
    }
    const listScope = { ...args, droppableContainers: lists, droppableRects: rects };
    const hitLists = new Set([...pointerWithin(listScope), ...rectIntersection(listScope)].map((c) => String(c.id)));

    const listOfKey = new Map<string, string>();
    const candidates: DroppableContainer[] = [];
    for (const list of lists) {
      const key = String(list.id);
      if (!hitLists.has(key)) continue;
      candidates.push(list);
      listOfKey.set(key, key);
      const listRect = rects.get(key);
      for (const cardId of cards.cardsOf(key.slice(5))) {
        if (cardId === draggedCard) continue;
        const rect = cards.rectOf(cardId);
        // A card scrolled out of its list's view lies outside the list: no target.
        if (!rect || !listRect || rect.bottom <= listRect.top || rect.top >= listRect.bottom) continue;
        const area = cardArea(cardKey(cardId));
        rects.set(area.key as string, rect);
        listOfKey.set(area.key as string, key);
        candidates.push(area);
      }
    }
    const scoped = { ...args, droppableContainers: candidates, droppableRects: rects };
    const within = pointerWithin(scoped);
    const first = (within.length > 0 ? within : rectIntersection(scoped))[0];
    if (!first) return [];
    let targetKey = String(first.id);
    if (targetKey.startsWith("list:")) {
      const own = candidates.filter((c) => c.id !== targetKey && listOfKey.get(String(c.id)) === targetKey);
      const nearest = own.length > 0 ? closestCenter({ ...scoped, droppableContainers: own })[0] : undefined;
      if (nearest) targetKey = String(nearest.id);
    }
    const listOfTarget = listOfKey.get(targetKey) ?? targetKey;
    const target: BoardTarget = { key: targetKey, rect: rects.get(targetKey) ?? null };
    return [{ id: listOfTarget, data: { target } }];
  }
}
