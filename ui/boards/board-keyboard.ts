/**
 * Keyboard dragging on a board: Space or Enter picks up the focused card or
 * list header, the arrow keys carry it (left and right to the neighbouring
 * list, up and down by its own height), Space or Enter drops it and Escape
 * puts it back.
 */
import type { ClientRect, KeyboardCoordinateGetter } from "@dnd-kit/core";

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

export const boardKeyboardCoordinates: KeyboardCoordinateGetter = (event, { currentCoordinates, context }) => {
  const dragged = context.collisionRect;
  if (!dragged) return undefined;
  const lists = [...context.droppableRects.entries()].filter(([id]) => String(id).startsWith("list:")).map(([, rect]) => rect);
  const step = keyboardStep(event.code, dragged, lists);
  if (!step) return undefined;
  event.preventDefault();
  return { x: currentCoordinates.x + step.x, y: currentCoordinates.y + step.y };
};
