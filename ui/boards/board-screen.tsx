/** The open board: lists side by side with their cards, add, rename, delete and drag and drop. */
import { memo, useCallback, useId, useMemo, useRef, useState, type ReactNode } from "react";
import {
  DndContext,
  DragOverlay,
  MeasuringStrategy,
  KeyboardSensor,
  PointerSensor,
  useDraggable,
  useDroppable,
  useSensor,
  useSensors,
  type DragEndEvent,
  type DragMoveEvent,
  type DragOverEvent,
  type DragStartEvent,
} from "@dnd-kit/core";
import { ArrowLeft, MoreHorizontal } from "lucide-react";
import { Button } from "../components/button";
import { ConfirmDialog } from "../components/confirm-dialog";
import { Menu, MenuContent, MenuItem, MenuTrigger } from "../components/menu";
import { boardCollisions, collisionTarget, listHandleKey, listKey, parseKey, type BoardTarget } from "./board-collision";
import { boardKeyboardCoordinates } from "./board-keyboard";
import { boardStore, useBoardStore } from "./board-store-instance";
import type { EntitiesSnapshot } from "./board-store";
import { CardDetailsDialog } from "./card-details/card-details-dialog";
import { CardDrag, CardDragLink, CardDragSource, cardPressHandlers, useCardDragState } from "./card-drag";
import { CardFace } from "./card-face";
import { cardPlacement, isSamePlace, listDropPosition } from "./drop-rules";
import { InlineName } from "./inline-name";
import type { RosterMember } from "./roster";
import { MutationBanner } from "./tasks-view";
import { useBoardRoster } from "./use-board-roster";

interface DragState {
  kind: "card" | "list";
  id: string;
  snapshot: EntitiesSnapshot;
  /** The last target found during this drag (kept when the pointer leaves every target). */
  lastTarget: BoardTarget | null;
  /** The dragged element's top edge when the drag began; the overlay follows it by the pointer's delta. */
  startTop: number | null;
}

// Drop areas are measured again throughout a drag (lists and cards move under
// the pointer), but not while nothing is dragged: a board of a thousand cards
// would measure every one of them after each change.
const MEASURING = { droppable: { strategy: MeasuringStrategy.WhileDragging } };

/** The pressed card's top edge at the press (the measured rect of the drag may not be there yet). */
function startTopOf(event: DragStartEvent): number | null {
  const target = event.activatorEvent?.target;
  const element = target instanceof Element ? target.closest("[data-card]") : null;
  return element?.getBoundingClientRect().top ?? event.active.rect.current.initial?.top ?? null;
}

export function BoardScreen({ boardId, onBack }: { boardId: string; onBack: () => void }) {
  const board = useBoardStore((s) => s.boards[boardId]);
  const listIds = useBoardStore((s) => s.listIdsByBoard[boardId]);
  const loading = useBoardStore((s) => s.boardLoading);
  const error = useBoardStore((s) => s.boardError);
  const loadedOnce = useBoardStore((s) => Boolean(s.loadedBoardIds[boardId]));
  const roster = useBoardRoster();
  const [confirmDelete, setConfirmDelete] = useState(false);
  const [openCardId, setOpenCardId] = useState<string | null>(null);
  const drag = useRef<DragState | null>(null);
  const [overlay, setOverlay] = useState<DragState | null>(null);
  const justDropped = useRef(false);

  const sensors = useSensors(
    useSensor(PointerSensor, { activationConstraint: { distance: 4 } }),
    useSensor(KeyboardSensor, { coordinateGetter: boardKeyboardCoordinates }),
  );
  const dndId = useId();
  const cardDrag = useMemo(() => new CardDrag(dndId), [dndId]);
  const collisions = useMemo(
    () => boardCollisions({ cardsOf: (listId) => boardStore.store.getState().cardIdsByList[listId] ?? [], rectOf: (cardId) => cardDrag.nodes.rectOf(cardId) }),
    [cardDrag],
  );

  const onDragStart = useCallback((event: DragStartEvent) => {
    const key = parseKey(event.active.id);
    if (!key) return;
    const state: DragState = { kind: String(event.active.id).startsWith("list-handle:") ? "list" : "card", id: key.id, snapshot: boardStore.captureEntitiesSnapshot(), lastTarget: null, startTop: startTopOf(event) };
    drag.current = state;
    if (state.kind === "card") cardDrag.started(state.id);
    setOverlay(state);
  }, [cardDrag]);

  const placementFor = (event: DragOverEvent | DragMoveEvent | DragEndEvent, current: DragState) => {
    const found = collisionTarget(event.collisions) ?? current.lastTarget;
    const target = parseKey(found?.key);
    if (!target) return null;
    // The overlay's top edge: the card's own element moves with the preview,
    // so its measured rect no longer says where the user holds the card.
    const draggedTop = current.startTop === null ? null : current.startTop + event.delta.y;
    const overRect = found?.rect;
    const below = draggedTop !== null && overRect ? draggedTop > overRect.top + overRect.height / 2 : false;
    return cardPlacement(boardStore.store.getState(), current.id, target, below, current.snapshot.entities);
  };

  // Over another list the card shows where the drop would put it (kept up to
  // date on every move, since crossing a card's middle changes the place
  // without changing the target); back over its own list it returns to where
  // it started, as the drop rules there read the list as the drag found it.
  const onDragOver = useCallback((event: DragOverEvent | DragMoveEvent) => {
    const current = drag.current;
    if (!current) return;
    if (current.kind === "list") {
      if (event.over) current.lastTarget = { key: String(event.over.id), rect: null };
      return;
    }
    current.lastTarget = collisionTarget(event.collisions) ?? current.lastTarget;
    const start = current.snapshot.entities.cards[current.id];
    const placement = placementFor(event, current);
    if (!placement || !start) return;
    if (placement.listId !== start.listId) boardStore.moveCardLocal(current.id, placement.listId, placement.position);
    else if (boardStore.store.getState().cards[current.id]?.listId !== start.listId) boardStore.moveCardLocal(current.id, start.listId, start.position);
  }, []);

  const finishDrag = useCallback(() => {
    drag.current = null;
    cardDrag.ended();
    setOverlay(null);
    justDropped.current = true;
    setTimeout(() => {
      justDropped.current = false;
    }, 0);
  }, [cardDrag]);

  const onDragEnd = useCallback((event: DragEndEvent) => {
    const current = drag.current;
    finishDrag();
    if (!current) return;
    if (current.kind === "list") {
      const over = parseKey(event.over ? String(event.over.id) : current.lastTarget?.key);
      const position = over ? listDropPosition(boardStore.store.getState(), current.id, over.id) : null;
      if (position === null) boardStore.restoreEntitiesSnapshot(current.snapshot);
      else void boardStore.moveList(current.id, position, current.snapshot);
      return;
    }
    const placement = placementFor(event, current);
    if (!placement || isSamePlace(current.snapshot.entities, current.id, placement)) {
      boardStore.restoreEntitiesSnapshot(current.snapshot);
      return;
    }
    void boardStore.moveCard(current.id, placement.listId, placement.position, current.snapshot);
  }, [finishDrag]);

  const openCard = useCallback((cardId: string) => {
    if (!justDropped.current) setOpenCardId(cardId);
  }, []);

  const onDragCancel = useCallback(() => {
    const current = drag.current;
    finishDrag();
    if (current) boardStore.restoreEntitiesSnapshot(current.snapshot);
  }, [finishDrag]);

  if (!board) {
    if (error) {
      return (
        <div role="alert" className="flex items-center gap-3 p-6 text-sm">
          <span>{error}</span>
          <Button variant="outline" size="sm" onClick={() => void boardStore.loadBoard(boardId)}>Retry</Button>
        </div>
      );
    }
    if (loadedOnce && !loading) {
      queueMicrotask(onBack);
      return null;
    }
    return <BoardSkeleton />;
  }

  return (
    <section className="flex h-full min-h-0 flex-col" data-board-screen={board.name}>
      <header className="flex items-center gap-3 border-b border-border px-4 py-3">
        <Button variant="ghost" size="sm" onClick={onBack}>
          <ArrowLeft className="size-4" /> Back to boards
        </Button>
        <InlineName value={board.name} title="Rename board" className="text-lg font-semibold" onSave={(name) => void boardStore.renameBoard(board.id, name)} />
        <Button variant="ghost" size="sm" className="ml-auto text-destructive" onClick={() => setConfirmDelete(true)}>Delete board</Button>
      </header>
      <MutationBanner />
      {loading && (listIds ?? []).length === 0 ? (
        <BoardSkeleton />
      ) : (
        <DndContext id={dndId} sensors={sensors} collisionDetection={collisions} measuring={MEASURING} onDragStart={onDragStart} onDragOver={onDragOver} onDragMove={onDragOver} onDragEnd={onDragEnd} onDragCancel={onDragCancel}>
          <div className="flex min-h-0 flex-1 items-start gap-3 overflow-x-auto p-4" data-board-lists="">
            {(listIds ?? []).map((listId) => (
              <ListColumn key={listId} listId={listId} roster={roster} cardDrag={cardDrag} onOpenCard={openCard} />
            ))}
            <AddList boardId={board.id} />
          </div>
          <DragOverlay>{overlay ? <DragPreview state={overlay} roster={roster} /> : null}</DragOverlay>
        </DndContext>
      )}
      <ConfirmDialog
        open={confirmDelete}
        title="Delete this board?"
        description={`"${board.name}" and all of its lists and cards will be permanently deleted.`}
        confirmLabel="Delete"
        tone="destructive"
        onClose={() => setConfirmDelete(false)}
        onConfirm={() => {
          setConfirmDelete(false);
          void boardStore.deleteBoard(board.id).then((done) => done && onBack());
        }}
      />
      {openCardId && <CardDetailsDialog key={openCardId} cardId={openCardId} roster={roster} onClose={() => setOpenCardId(null)} />}
    </section>
  );
}

function BoardSkeleton() {
  return (
    <div className="flex gap-3 p-4" aria-busy="true">
      {Array.from({ length: 3 }, (_, i) => <div key={i} className="h-64 w-72 animate-pulse rounded-control bg-muted" />)}
    </div>
  );
}

function DragPreview({ state, roster }: { state: DragState; roster: RosterMember[] }) {
  const card = useBoardStore((s) => (state.kind === "card" ? s.cards[state.id] : undefined));
  const list = useBoardStore((s) => (state.kind === "list" ? s.lists[state.id] : undefined));
  const count = useBoardStore((s) => (s.cardIdsByList[state.id] ?? []).length);
  if (card) return <div className="w-68 rotate-2"><CardFace card={card} roster={roster} /></div>;
  if (list) return <div className="w-72 rounded-control border border-border bg-surface-raised p-3 font-medium shadow-pop">{list.name} <span className="text-muted-foreground">{count}</span></div>;
  return null;
}

// Columns and cards are memoised: a drag re-renders the board screen, and a
// board of a thousand cards must not draw every card again for it.
const ListColumn = memo(function ListColumn({ listId, roster, cardDrag, onOpenCard }: { listId: string; roster: RosterMember[]; cardDrag: CardDrag; onOpenCard: (id: string) => void }) {
  const list = useBoardStore((s) => s.lists[listId]);
  const cardIds = useBoardStore((s) => s.cardIdsByList[listId]) ?? [];
  const [confirmDelete, setConfirmDelete] = useState(false);
  const [renaming, setRenaming] = useState(false);
  if (!list) return null;
  const header = (
    <>
      {renaming ? (
        <RenameField value={list.name} onDone={(name) => { setRenaming(false); if (name) void boardStore.renameList(list.id, name); }} />
      ) : (
        <InlineName value={list.name} title="Rename list" className="font-medium" onSave={(name) => void boardStore.renameList(list.id, name)} />
      )}
      <span className="text-xs text-muted-foreground" data-list-count="">{cardIds.length}</span>
      <Menu>
        <MenuTrigger asChild>
          <Button variant="ghost" size="icon-sm" className="ml-auto" aria-label="List actions" onPointerDown={(e) => e.stopPropagation()}>
            <MoreHorizontal />
          </Button>
        </MenuTrigger>
        <MenuContent>
          <MenuItem onSelect={() => setRenaming(true)}>Rename</MenuItem>
          <MenuItem tone="destructive" onSelect={() => setConfirmDelete(true)}>Delete list</MenuItem>
        </MenuContent>
      </Menu>
    </>
  );
  return (
    <ListDragShell listId={listId} name={list.name} header={header}>
      <ul className="flex min-h-2 flex-col gap-2 overflow-y-auto px-2 pb-2">
        {cardIds.map((cardId) => <CardItem key={cardId} cardId={cardId} roster={roster} cardDrag={cardDrag} onOpen={onOpenCard} />)}
      </ul>
      <AddCard listId={list.id} />
      <ConfirmDialog
        open={confirmDelete}
        title="Delete this list?"
        description={`"${list.name}" and its ${cardIds.length}${cardIds.length === 1 ? " card" : " cards"} will be permanently deleted.`}
        confirmLabel="Delete"
        tone="destructive"
        onClose={() => setConfirmDelete(false)}
        onConfirm={() => {
          setConfirmDelete(false);
          void boardStore.deleteList(list.id);
        }}
      />
    </ListDragShell>
  );
});

/**
 * A list's drop area and drag handle. The drag and drop context draws these
 * again whenever a drag starts, ends or changes list; the header and the
 * cards they wrap are the same elements each time, so those are not drawn.
 */
function ListDragShell({ listId, name, header, children }: { listId: string; name: string; header: ReactNode; children: ReactNode }) {
  const { setNodeRef } = useDroppable({ id: listKey(listId) });
  const { setNodeRef: setHandleRef, setActivatorNodeRef, listeners, attributes, isDragging } = useDraggable({ id: listHandleKey(listId) });
  // The header picks the list up from the keyboard only when it has the focus
  // itself, not while the name field or the actions button has it.
  const handleRef = useCallback((node: HTMLDivElement | null) => {
    setHandleRef(node);
    setActivatorNodeRef(node);
  }, [setHandleRef, setActivatorNodeRef]);
  return (
    <div ref={setNodeRef} data-list={name} className={`flex max-h-full w-72 shrink-0 flex-col rounded-control bg-muted/60 ${isDragging ? "opacity-40" : ""}`}>
      <div ref={handleRef} {...listeners} {...attributes} className="flex cursor-grab items-center gap-2 px-3 py-2" data-list-header="">
        {header}
      </div>
      {children}
    </div>
  );
}

function RenameField({ value, onDone }: { value: string; onDone: (name: string | null) => void }) {
  const [draft, setDraft] = useState(value);
  const finish = () => {
    const trimmed = draft.trim();
    onDone(trimmed && trimmed !== value ? trimmed : null);
  };
  return (
    <input autoFocus aria-label="Rename list" className="rounded-md border border-border bg-background px-2 py-0.5 font-medium" value={draft}
      onPointerDown={(e) => e.stopPropagation()}
      onKeyDown={(e) => { e.stopPropagation(); if (e.key === "Enter") finish(); if (e.key === "Escape") onDone(null); }}
      onChange={(e) => setDraft(e.target.value)} onBlur={finish} />
  );
}

interface CardItemProps {
  cardId: string;
  roster: RosterMember[];
  cardDrag: CardDrag;
  onOpen: (id: string) => void;
}

/** A card on the board; draggable through `CardDragSource` while armed (see card-drag.tsx). */
const CardItem = memo(function CardItem({ cardId, roster, cardDrag, onOpen }: CardItemProps) {
  const card = useBoardStore((s) => s.cards[cardId]);
  const { armed, dragging } = useCardDragState(cardDrag, cardId);
  const [link] = useState(() => new CardDragLink());
  const handlers = useMemo(() => cardPressHandlers(cardDrag, cardId, link), [cardDrag, cardId, link]);
  const ref = useCallback(
    (node: HTMLLIElement | null) => {
      if (!node) return undefined;
      link.elementChanged(node);
      const forget = cardDrag.nodes.attach(cardId, node);
      return () => {
        forget();
        link.elementChanged(null);
      };
    },
    [cardDrag, cardId, link],
  );
  const open = useCallback(() => onOpen(cardId), [cardId, onOpen]);
  if (!card) return null;
  return (
    <li
      ref={ref}
      {...handlers}
      role="button"
      tabIndex={0}
      aria-roledescription="draggable"
      aria-describedby={cardDrag.describedBy}
      aria-pressed={dragging ? true : undefined}
      data-card={card.title}
      className={dragging ? "opacity-40" : "cursor-pointer"}
      onClick={open}
    >
      <CardFace card={card} roster={roster} />
      {armed && <CardDragSource cardId={cardId} link={link} />}
    </li>
  );
});

function AddList({ boardId }: { boardId: string }) {
  const [open, setOpen] = useState(false);
  const [name, setName] = useState("");
  const add = async () => {
    const trimmed = name.trim();
    if (!trimmed) return;
    setName("");
    await boardStore.createList(boardId, trimmed);
  };
  if (!open) return <Button variant="outline" className="w-72 shrink-0" onClick={() => setOpen(true)}>Add list</Button>;
  return (
    <div className="flex w-72 shrink-0 flex-col gap-2 rounded-control bg-muted/60 p-2">
      <input autoFocus placeholder="List name" aria-label="List name" className="rounded-md border border-border bg-background px-2 py-1 text-sm" value={name}
        onChange={(e) => setName(e.target.value)}
        onKeyDown={(e) => { if (e.key === "Enter") void add(); if (e.key === "Escape") setOpen(false); }} />
      <div className="flex gap-2">
        <Button size="sm" onClick={() => void add()}>Add list</Button>
        <Button size="sm" variant="ghost" onClick={() => setOpen(false)}>Cancel</Button>
      </div>
    </div>
  );
}

function AddCard({ listId }: { listId: string }) {
  const [open, setOpen] = useState(false);
  const [title, setTitle] = useState("");
  const add = async () => {
    const trimmed = title.trim();
    if (!trimmed) return;
    setTitle("");
    await boardStore.createCard(listId, trimmed);
  };
  if (!open) return <Button variant="ghost" size="sm" className="m-2 justify-start" onClick={() => setOpen(true)}>Add a card</Button>;
  return (
    <div className="flex flex-col gap-2 p-2">
      <textarea autoFocus placeholder="Card title" aria-label="Card title" className="rounded-md border border-border bg-background px-2 py-1 text-sm" value={title}
        onChange={(e) => setTitle(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === "Enter" && !e.shiftKey) { e.preventDefault(); void add(); }
          if (e.key === "Escape") setOpen(false);
        }} />
      <div className="flex gap-2">
        <Button size="sm" onClick={() => void add()}>Add card</Button>
        <Button size="sm" variant="ghost" onClick={() => setOpen(false)}>Cancel</Button>
      </div>
    </div>
  );
}
