import { describe, expect, it } from "vitest";
import type { ClientRect, DroppableContainer } from "@dnd-kit/core";
import { boardCollisions, cardKey, collisionTarget, listHandleKey, listKey } from "./board-collision";

const rect = (left: number, top: number, width: number, height: number): ClientRect => ({ left, top, width, height, right: left + width, bottom: top + height });

/**
 * Two lists side by side, 200 wide, from y 0 to 400: A holds a1 (y 40-90),
 * a2 (y 100-150) and a0, scrolled up out of the list's view (y -60 to -10);
 * B holds b1 (y 40-90); C (x 500-700) is empty. The dragged card is a2.
 */
const lists = { A: rect(0, 0, 200, 400), B: rect(250, 0, 200, 400), C: rect(500, 0, 200, 400) };
const cards: Record<string, ClientRect> = { a0: rect(10, -60, 180, 50), a1: rect(10, 40, 180, 50), a2: rect(10, 100, 180, 50), b1: rect(260, 40, 180, 50) };
const cardsOf: Record<string, string[]> = { A: ["a0", "a1", "a2"], B: ["b1"], C: [] };

const newDetection = () => boardCollisions({ cardsOf: (listId) => cardsOf[listId] ?? [], rectOf: (cardId) => cards[cardId] ?? null });

function container(id: string): DroppableContainer {
  return { id, key: id, data: { current: undefined }, disabled: false, node: { current: null }, rect: { current: null } };
}

function detect(activeId: string, dragged: ClientRect, pointer: { x: number; y: number } | null, detection = newDetection()) {
  const droppableRects = new Map(Object.entries(lists).map(([id, r]) => [listKey(id), r]));
  return detection({
    active: { id: activeId, data: { current: undefined }, rect: { current: { initial: dragged, translated: dragged } } },
    collisionRect: dragged,
    droppableRects,
    droppableContainers: Object.keys(lists).map((id) => container(listKey(id))),
    pointerCoordinates: pointer,
  });
}

describe("boardCollisions", () => {
  it.each([
    ["the card under the pointer", rect(260, 30, 180, 50), { x: 300, y: 60 }, "list:B", "card:b1"],
    ["the list's card nearest the dragged card when the pointer is in a gap", rect(260, 200, 180, 50), { x: 300, y: 220 }, "list:B", "card:b1"],
    ["an empty list under the pointer", rect(510, 100, 180, 50), { x: 600, y: 120 }, "list:C", "list:C"],
    ["never the dragged card itself, though it is under the pointer", rect(10, 95, 180, 50), { x: 100, y: 120 }, "list:A", "card:a1"],
    ["never a card scrolled out of its list's view", rect(10, -40, 180, 50), { x: 100, y: -30 }, "list:A", "card:a1"],
    ["the list the dragged card overlaps most when the pointer is on none", rect(420, 380, 180, 50), { x: 480, y: 420 }, "list:C", "list:C"],
    ["the list the dragged card overlaps most without a pointer (keyboard)", rect(430, 100, 180, 50), null, "list:C", "list:C"],
  ])("a dragged card targets %s", (_name, dragged, pointer, overId, targetKey) => {
    const found = detect(cardKey("a2"), dragged, pointer);
    expect(found.map((c) => c.id)).toEqual([overId]);
    expect(collisionTarget(found)?.key).toBe(targetKey);
  });

  it("carries the target card's rect for the above-or-below rule", () => {
    expect(collisionTarget(detect(cardKey("a2"), rect(260, 30, 180, 50), { x: 300, y: 60 }))?.rect).toEqual(cards.b1);
  });

  it("answers the same collisions while the target stays, and new ones when it changes", () => {
    const detection = newDetection();
    const first = detect(cardKey("a2"), rect(260, 30, 180, 50), { x: 300, y: 60 }, detection);
    expect(detect(cardKey("a2"), rect(262, 33, 180, 50), { x: 302, y: 63 }, detection)).toBe(first);
    const moved = detect(cardKey("a2"), rect(510, 100, 180, 50), { x: 600, y: 120 }, detection);
    expect(moved).not.toBe(first);
    expect(collisionTarget(moved)?.key).toBe("list:C");
  });

  it("finds nothing when the dragged card is away from every list", () => {
    expect(detect(cardKey("a2"), rect(900, 900, 180, 50), { x: 950, y: 950 })).toEqual([]);
  });

  it("gives a dragged list the list whose centre is nearest, and no card target", () => {
    const found = detect(listHandleKey("A"), rect(420, 0, 200, 400), { x: 430, y: 10 });
    expect(found[0]?.id).toBe("list:C");
    expect(collisionTarget(found)).toBeNull();
  });
});
