/**
 * The mounted card elements of the open board, by card id, so a drag can
 * measure the few cards near the pointer when it needs them (see
 * board-collision.ts) instead of the drag and drop context measuring all.
 */
import type { ClientRect } from "@dnd-kit/core";

export class CardNodes {
  private readonly nodes = new Map<string, Element>();

  /** Records the element a card mounted as; the answer forgets it again (a ref callback's clean-up). */
  attach(cardId: string, node: Element): () => void {
    this.nodes.set(cardId, node);
    return () => {
      if (this.nodes.get(cardId) === node) this.nodes.delete(cardId);
    };
  }

  rectOf(cardId: string): ClientRect | null {
    return this.nodes.get(cardId)?.getBoundingClientRect() ?? null;
  }
}
