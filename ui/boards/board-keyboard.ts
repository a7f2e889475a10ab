/**
 * Keyboard dragging on a board: Space or Enter picks up the focused card or
 * list header, the arrow keys carry it (left and right to the neighbouring
 * list, up and down by its own height), Space or Enter drops it and Escape
 * puts it back.
 */
import type { ClientRect, DroppableContainer, KeyboardCoordinateGetter, UniqueIdentifier } from "@dnd-kit/core";

const GAP = 8;

/** How far the dragged rect moves for `code`, given the rects of the board's lists; null for other keys. */
export function keyboardStep(code: string, dragged: ClientRect, lists: readonly ClientRect[]): { x: number; y: number } | null {
  switch (code) {
    case "ArrowDown":
      return { x: 0, y: dragged.height + GAP };
    case "ArrowUp":
      return { x: 0, y: -(dragged.height + GAP) };
    case "ArrowRight":
    case "ArrowLeft": {
      const centre = dragged.left + dragged.width / 2;
      const sorted = [...lists].sort((a, b) => a.left - b.left);
      const next = code === "ArrowRight" ? sorted.find((r) => r.left > centre) : sorted.reverse().find((r) => r.right < centre);
      return next ? { x: next.left + (next.width - dragged.width) / 2 - dragged.left, y: 0 } : { x: 0, y: 0 };
    }
    default:
      return null;
  }
}

/**
 * The board's list rects. The context measures drop areas only once a drag
 * has begun, a render or two after the pick-up: a key pressed before that
 * finds no rects there, so the lists are measured here instead (else the key
 * would be swallowed and the card stay put).
 */
export function listRects(context: {
  droppableRects: ReadonlyMap<UniqueIdentifier, ClientRect>;
  droppableContainers: { getEnabled(): DroppableContainer[] };
}): ClientRect[] {
  const measured = [...context.droppableRects.entries()].filter(([id]) => String(id).startsWith("list:")).map(([, rect]) => rect);
  if (measured.length > 0) return measured;
  return context.droppableContainers
    .getEnabled()
    .filter((container) => String(container.id).startsWith("list:"))
    .flatMap((container) => (container.node.current ? [container.node.current.getBoundingClientRect()] : []));
}

export const boardKeyboardCoordinates: KeyboardCoordinateGetter = (event, { currentCoordinates, context }) => {
  const dragged = context.collisionRect ?? context.activeNode?.getBoundingClientRect() ?? null;
  if (!dragged) return undefined;
  const step = keyboardStep(event.code, dragged, listRects(context));
  if (!step) return undefined;
  event.preventDefault();
  return { x: currentCoordinates.x + step.x, y: currentCoordinates.y + step.y };
};
