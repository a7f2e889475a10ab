/**
 * Dragging cards on a board of any size. The drag and drop context draws
 * every draggable again whenever a drag starts, ends or changes list, which
 * on a board of a thousand cards meant a thousand redraws, several times over
 * at each of those moments. So one card at a time is draggable: the card
 * under the pointer or with the focus is "armed" and mounts a `CardDragSource`
 * (the toolkit's draggable, attached to the card's own element); a press on a
 * card that is not armed yet arms it at once and hands the same press on. The
 * dragged card stays armed until the drag ends, wherever the preview moves it.
 *
 * A card reads only whether it is armed and whether it is the dragged one, so
 * a drag redraws the cards whose answers change and no other.
 */
import { useLayoutEffect, type KeyboardEvent, type PointerEvent } from "react";
import { flushSync } from "react-dom";
import { useDraggable, type DraggableSyntheticListeners } from "@dnd-kit/core";
import { useStore } from "zustand";
import { createStore } from "zustand/vanilla";
import { cardKey } from "./board-collision";
import { CardNodes } from "./card-nodes";

interface CardDragState {
  /** The card whose draggable is mounted. */
  armed: string | null;
  /** The card being dragged. */
  dragging: string | null;
}

/** What the cards of one board share for dragging: the armed card, the dragged card and the card elements. */
export class CardDrag {
  /** `describedBy`: the id of the drag and drop context's instructions for assistive technology (its `id`). */
  constructor(readonly describedBy: string) {}

  readonly store = createStore<CardDragState>(() => ({ armed: null, dragging: null }));
  readonly nodes = new CardNodes();

  /** Makes `cardId` the draggable card, unless a drag is under way (the dragged card stays the one). */
  arm(cardId: string): void {
    const { armed, dragging } = this.store.getState();
    if (dragging === null && armed !== cardId) this.store.setState({ armed: cardId });
  }

  started(cardId: string): void {
    this.store.setState({ armed: cardId, dragging: cardId });
  }

  ended(): void {
    this.store.setState({ dragging: null });
  }
}

/** Where a card's element and its armed draggable meet (either may come first). */
export class CardDragLink {
  private element: HTMLElement | null = null;
  private setDraggableNode: ((node: HTMLElement | null) => void) | null = null;
  private listeners: DraggableSyntheticListeners = undefined;

  /** The card's element mounted (or left, with null). */
  elementChanged(node: HTMLElement | null): void {
    this.element = node;
    this.setDraggableNode?.(node);
  }

  /** The armed draggable mounted: it takes the card's element; the answer disconnects it. */
  connect(setNodeRef: (node: HTMLElement | null) => void): () => void {
    setNodeRef(this.element);
    this.setDraggableNode = setNodeRef;
    return () => {
      if (this.setDraggableNode === setNodeRef) this.setDraggableNode = null;
    };
  }

  /** The armed draggable's current handlers; the answer withdraws them. */
  lend(listeners: DraggableSyntheticListeners): () => void {
    this.listeners = listeners;
    return () => {
      if (this.listeners === listeners) this.listeners = undefined;
    };
  }

  /** Hands an event to the draggable's handler of that name, when it has one. */
  handle(name: string, event: unknown): void {
    const handler: unknown = this.listeners?.[name];
    if (typeof handler === "function") handler(event);
  }
}

/** Whether the card is armed and whether it is the one dragged. */
export function useCardDragState(drag: CardDrag, cardId: string): { armed: boolean; dragging: boolean } {
  const armed = useStore(drag.store, (s) => s.armed === cardId);
  const dragging = useStore(drag.store, (s) => s.dragging === cardId);
  return { armed, dragging };
}

type PressEvent = PointerEvent<HTMLElement> | KeyboardEvent<HTMLElement>;

/**
 * The card element's own handlers: arming on hover and focus, and a press
 * handed to the draggable (armed first when it was not).
 */
export function cardPressHandlers(drag: CardDrag, cardId: string, link: CardDragLink) {
  const press = (name: "onPointerDown" | "onKeyDown", event: PressEvent) => {
    if (drag.store.getState().armed !== cardId) flushSync(() => drag.arm(cardId));
    link.handle(name, event);
  };
  return {
    onPointerEnter: () => drag.arm(cardId),
    onFocus: () => drag.arm(cardId),
    onPointerDown: (event: PointerEvent<HTMLElement>) => press("onPointerDown", event),
    onKeyDown: (event: KeyboardEvent<HTMLElement>) => press("onKeyDown", event),
  };
}

/** The armed card's draggable: renders nothing, attaches to the card's element and lends it its handlers. */
export function CardDragSource({ cardId, link }: { cardId: string; link: CardDragLink }) {
  const { setNodeRef, listeners } = useDraggable({ id: cardKey(cardId) });
  useLayoutEffect(() => link.connect(setNodeRef), [link, setNodeRef]);
  useLayoutEffect(() => link.lend(listeners), [link, listeners]);
  return null;
}
