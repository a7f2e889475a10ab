/**
 * Collision rules of the board's drag and drop: a dragged list targets the
 * list whose centre is nearest; a dragged card targets what holds the pointer
 * (nearest first), else what it overlaps most, and a list with other cards
 * gives way to its card nearest the dragged card's centre.
 */
import { closestCenter, pointerWithin, rectIntersection, type CollisionDetection } from "@dnd-kit/core";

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

/** `cardsOfList` answers the card ids a list holds (in the store). */
export function boardCollisions(cardsOfList: (listId: string) => readonly string[]): CollisionDetection {
  return (args) => {
    const activeId = String(args.active.id);
    if (activeId.startsWith("list-handle:")) {
      const lists = args.droppableContainers.filter((c) => String(c.id).startsWith("list:"));
      return closestCenter({ ...args, droppableContainers: lists });
    }
    const draggedCard = parseKey(activeId)?.id;
    // Only the lists under the pointer or the dragged card, and their cards,
    // can be hit: measuring every card of a large board on each pointer move
    // reads the scroll offsets of each card's ancestors a thousand times over.
    // (A card scrolled out of its list's view lies outside the list and is no
    // target either.)
    const lists = args.droppableContainers.filter((c) => String(c.id).startsWith("list:"));
    const listScope = { ...args, droppableContainers: lists };
    const hitLists = new Set([...pointerWithin(listScope), ...rectIntersection(listScope)].map((c) => parseKey(c.id)?.id ?? ""));
    const reachable = new Set<string>();
    for (const listId of hitLists) {
      reachable.add(listKey(listId));
      for (const cardId of cardsOfList(listId)) reachable.add(cardKey(cardId));
    }
    const candidates = args.droppableContainers.filter((c) => String(c.id) !== activeId && reachable.has(String(c.id)));
    const scoped = { ...args, droppableContainers: candidates };
    const within = pointerWithin(scoped);
    const found = within.length > 0 ? within : rectIntersection(scoped);
    const first = found[0];
    if (!first) return [];
    const target = parseKey(first.id);
    if (target?.kind === "list") {
      const others = cardsOfList(target.id).filter((id) => id !== draggedCard).map(cardKey);
      if (others.length > 0) {
        const cards = candidates.filter((c) => others.includes(String(c.id)));
        const nearest = closestCenter({ ...args, droppableContainers: cards });
        if (nearest.length > 0) return nearest;
      }
    }
    return [first];
  };
}
