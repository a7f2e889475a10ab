/**
 * The board store: one per process, normalised boards, lists and cards with
 * optimistic changes, rollback and the real-time "task-" events. Snapshots
 * taken before a change (or a drag) remember the remote events applied after
 * them, so restoring one keeps what other members did meanwhile.
 */
import { createStore } from "zustand/vanilla";
import { TasksApiError } from "../service/errors";
import {
  applyLoadedBoard,
  applyLoadedBoards,
  emptyEntities,
  moveCardLocal as moveCardLocalEntities,
  putCard,
  putList,
  removeBoard,
  removeCard,
  removeList,
  upsertBoard,
  upsertCard,
  upsertList,
  type BoardEntities,
} from "./entities";
import { positionBetween } from "./positions";
import type { TaskBoard, TaskCard, TaskList } from "./records";
import { applyBoardEvent, readBoardEvent, type BoardEvent } from "./server-events";
import { createTasksApi, type CardFieldsPatch, type TasksApi } from "./tasks-api";

export interface BoardStoreState extends BoardEntities {
  boardsLoaded: boolean;
  boardsLoading: boolean;
  boardsError: string | null;
  boardLoading: boolean;
  boardError: string | null;
  /** Boards whose load has finished at least once (the screen returns to the gallery when one is gone). */
  loadedBoardIds: Readonly<Record<string, true>>;
  mutationError: string | null;
  currentUserId: string | null;
  /** The session (token and workspace) the store's contents belong to. */
  sessionKey: string | null;
}

export interface EntitiesSnapshot {
  readonly entities: BoardEntities;
  readonly remote: BoardEvent[];
}

const initialState: BoardStoreState = {
  ...emptyEntities,
  boardsLoaded: false,
  boardsLoading: false,
  boardsError: null,
  boardLoading: false,
  boardError: null,
  loadedBoardIds: {},
  mutationError: null,
  currentUserId: null,
  sessionKey: null,
};

function entitiesOf(state: BoardEntities): BoardEntities {
  const { boards, boardOrder, lists, cards, listIdsByBoard, cardIdsByList } = state;
  return { boards, boardOrder, lists, cards, listIdsByBoard, cardIdsByList };
}

function messageOf(error: unknown): string {
  return error instanceof Error && error.message ? error.message : "Something went wrong";
}

function statusOf(error: unknown): number | null {
  return error instanceof TasksApiError ? error.status : null;
}

export type DetailsListener = (cardId: string) => void;

export function createBoardStore(api: TasksApi = createTasksApi()) {
  const store = createStore<BoardStoreState>(() => ({ ...initialState }));
  const openSnapshots = new Set<EntitiesSnapshot>();
  const detailsListeners = new Set<DetailsListener>();
  let token: string | null = null;
  let tempCounter = 0;
  let generation = 0;

  const get = () => store.getState();
  const setEntities = (change: (entities: BoardEntities) => BoardEntities) => store.setState((s) => ({ ...s, ...change(entitiesOf(s)) }));
  const tempId = (kind: "board" | "list" | "card") => `temp-${kind}-${++tempCounter}`;

  function captureEntitiesSnapshot(): EntitiesSnapshot {
    const snapshot: EntitiesSnapshot = { entities: entitiesOf(get()), remote: [] };
    openSnapshots.add(snapshot);
    return snapshot;
  }

  function releaseSnapshot(snapshot: EntitiesSnapshot): void {
    openSnapshots.delete(snapshot);
  }

  /** Puts the snapshot back, with every remote event applied since it was taken. */
  function restoreEntitiesSnapshot(snapshot: EntitiesSnapshot): void {
    openSnapshots.delete(snapshot);
    const restored = snapshot.remote.reduce(applyBoardEvent, snapshot.entities);
    setEntities(() => restored);
  }

  let lastFailedStatus: number | null = null;
  function fail(error: unknown): void {
    lastFailedStatus = statusOf(error);
    store.setState({ mutationError: messageOf(error) });
  }

  /** Runs a change of the current session; answers from an earlier session are dropped. */
  async function inSession<T>(work: (token: string) => Promise<T>): Promise<{ value: T } | { error: unknown } | null> {
    const session = generation;
    if (!token) return { error: new Error("You are signed out. Sign in again to change boards.") };
    try {
      const value = await work(token);
      return session === generation ? { value } : null;
    } catch (error) {
      return session === generation ? { error } : null;
    }
  }

  async function optimistic<T>(apply: (e: BoardEntities) => BoardEntities, send: (token: string) => Promise<T>, settle: (e: BoardEntities, value: T) => BoardEntities, options: { deleting?: boolean; snapshot?: EntitiesSnapshot } = {}): Promise<T | null> {
    const snapshot = options.snapshot ?? captureEntitiesSnapshot();
    setEntities(apply);
    const result = await inSession(send);
    if (!result) return null;
    if ("value" in result) {
      releaseSnapshot(snapshot);
      setEntities((e) => settle(e, result.value));
      return result.value;
    }
    if (options.deleting && statusOf(result.error) === 404) {
      releaseSnapshot(snapshot);
      return null;
    }
    restoreEntitiesSnapshot(snapshot);
    fail(result.error);
    return null;
  }

  async function create<T extends { id: string }>(temp: T, put: (e: BoardEntities, r: T) => BoardEntities, drop: (e: BoardEntities, id: string) => BoardEntities, send: (token: string) => Promise<T>): Promise<T | null> {
    setEntities((e) => put(e, temp));
    const result = await inSession(send);
    if (!result) return null;
    setEntities((e) => drop(e, temp.id));
    if ("value" in result) {
      setEntities((e) => put(e, result.value));
      return result.value;
    }
    fail(result.error);
    return null;
  }

  const now = () => Date.now();

  const operations = {
    /** Starts a session: a new key empties the store first. */
    setSession(nextToken: string | null, userId: string | null, key: string = nextToken ?? "") {
      if (get().sessionKey !== key) operations.reset();
      token = nextToken;
      store.setState({ currentUserId: userId, sessionKey: key });
    },
    setCurrentUserId(userId: string | null) {
      store.setState({ currentUserId: userId });
    },
    clearMutationError() {
      store.setState({ mutationError: null });
    },
    reset() {
      generation += 1;
      openSnapshots.clear();
      token = null;
      store.setState({ ...initialState }, true);
    },
    captureEntitiesSnapshot,
    restoreEntitiesSnapshot,
    releaseSnapshot,

    async loadBoards() {
      store.setState({ boardsLoading: true, boardsError: null });
      const result = await inSession((t) => api.listBoards(t));
      if (!result) return;
      if ("value" in result) {
        setEntities((e) => applyLoadedBoards(e, result.value));
        store.setState({ boardsLoading: false, boardsLoaded: true });
      } else {
        store.setState({ boardsLoading: false, boardsError: messageOf(result.error) });
      }
    },

    async loadBoard(boardId: string) {
      store.setState({ boardLoading: true, boardError: null });
      const result = await inSession((t) => api.loadBoard(t, boardId));
      if (!result) return;
      const loaded = { loadedBoardIds: { ...get().loadedBoardIds, [boardId]: true as const } };
      if ("value" in result) {
        const { board, lists, cards } = result.value;
        setEntities((e) => applyLoadedBoard(e, board, lists, cards));
        store.setState({ boardLoading: false, ...loaded });
      } else if (statusOf(result.error) === 404) {
        setEntities((e) => removeBoard(e, boardId));
        store.setState({ boardLoading: false, ...loaded });
      } else {
        store.setState({ boardLoading: false, boardError: messageOf(result.error) });
      }
    },

    async createBoard(name: string): Promise<TaskBoard | null> {
      const at = now();
      const temp: TaskBoard = { id: tempId("board"), name, createdBy: get().currentUserId ?? "", createdAt: at, updatedAt: at };
      return create(temp, upsertBoard, removeBoard, (t) => api.createBoard(t, name));
    },

    async renameBoard(boardId: string, name: string): Promise<boolean> {
      const board = get().boards[boardId];
      if (!board) return false;
      const done = await optimistic((e) => ({ ...e, boards: { ...e.boards, [boardId]: { ...board, name } } }), (t) => api.renameBoard(t, boardId, name), upsertBoard);
      return done !== null;
    },

    async deleteBoard(boardId: string): Promise<boolean> {
      let ok = false;
      await optimistic((e) => removeBoard(e, boardId), async (t) => { await api.deleteBoard(t, boardId); ok = true; }, (e) => e, { deleting: true });
      return ok || !get().boards[boardId];
    },

    async createList(boardId: string, name: string): Promise<TaskList | null> {
      const ids = get().listIdsByBoard[boardId] ?? [];
      const last = get().lists[ids[ids.length - 1] ?? ""];
      const at = now();
      const temp: TaskList = { id: tempId("list"), boardId, name, position: positionBetween(last?.position, undefined), createdAt: at, updatedAt: at };
      return create(temp, upsertList, removeList, (t) => api.createList(t, boardId, name));
    },

    async renameList(listId: string, name: string): Promise<boolean> {
      const list = get().lists[listId];
      if (!list) return false;
      return (await optimistic((e) => putList(e, { ...list, name }), (t) => api.updateList(t, listId, { name }), upsertList)) !== null;
    },

    async moveList(listId: string, position: number, snapshot?: EntitiesSnapshot): Promise<boolean> {
      const list = get().lists[listId];
      if (!list) return false;
      const result = await optimistic((e) => putList(e, { ...list, position }), (t) => api.updateList(t, listId, { position }), upsertList, { snapshot });
      if (result === null) await reloadOn404(list.boardId);
      return result !== null;
    },

    async deleteList(listId: string): Promise<boolean> {
      let ok = false;
      await optimistic((e) => removeList(e, listId), async (t) => { await api.deleteList(t, listId); ok = true; }, (e) => e, { deleting: true });
      return ok || !get().lists[listId];
    },

    async createCard(listId: string, title: string): Promise<boolean> {
      const list = get().lists[listId];
      if (!list) return false;
      const ids = get().cardIdsByList[listId] ?? [];
      const last = get().cards[ids[ids.length - 1] ?? ""];
      const at = now();
      const temp: TaskCard = {
        id: tempId("card"), boardId: list.boardId, listId, title, description: null, assigneeId: null, dueDate: null,
        position: positionBetween(last?.position, undefined), createdBy: get().currentUserId ?? "", createdAt: at, updatedAt: at,
      };
      return (await create(temp, putCard, removeCard, (t) => api.createCard(t, listId, { title }))) !== null;
    },

    async updateCard(cardId: string, patch: CardFieldsPatch): Promise<boolean> {
      const card = get().cards[cardId];
      if (!card) return false;
      const next: TaskCard = { ...card };
      if ("title" in patch) next.title = patch.title ?? "";
      if ("description" in patch) next.description = patch.description ?? null;
      if ("assigneeId" in patch) next.assigneeId = patch.assigneeId ?? null;
      if ("dueDate" in patch) next.dueDate = patch.dueDate ?? null;
      return (await optimistic((e) => putCard(e, next), (t) => api.updateCard(t, cardId, patch), upsertCard)) !== null;
    },

    async moveCard(cardId: string, toListId: string, position: number, snapshot?: EntitiesSnapshot): Promise<boolean> {
      const card = get().cards[cardId];
      if (!card) return false;
      const result = await optimistic((e) => putCard(e, { ...card, listId: toListId, position }), (t) => api.moveCard(t, cardId, toListId, position), upsertCard, { snapshot });
      if (result === null) await reloadOn404(card.boardId);
      return result !== null;
    },

    async deleteCard(cardId: string): Promise<boolean> {
      let ok = false;
      await optimistic((e) => removeCard(e, cardId), async (t) => { await api.deleteCard(t, cardId); ok = true; }, (e) => e, { deleting: true });
      return ok || !get().cards[cardId];
    },

    moveCardLocal(cardId: string, listId: string, position: number) {
      const before = entitiesOf(get());
      const after = moveCardLocalEntities(before, cardId, listId, position);
      if (after !== before) setEntities(() => after);
    },

    /** A "task-" frame of the real-time connection. */
    applyServerEvent(frame: Record<string, unknown>) {
      const read = readBoardEvent(frame);
      if (!read) return;
      if (read.actorId !== null && read.actorId === get().currentUserId) return;
      if (read.event.kind === "details") {
        const cardId = read.event.cardId;
        for (const listener of [...detailsListeners]) {
          try {
            listener(cardId);
          } catch (error) {
            console.error("[BoardStore] A card details listener failed:", error);
          }
        }
        return;
      }
      for (const snapshot of openSnapshots) snapshot.remote.push(read.event);
      const event = read.event;
      setEntities((e) => applyBoardEvent(e, event));
    },

    onCardDetailsUpdated(listener: DetailsListener): () => void {
      detailsListeners.add(listener);
      return () => detailsListeners.delete(listener);
    },
  };

  async function reloadOn404(boardId: string) {
    if (lastFailedStatus === 404) {
      lastFailedStatus = null;
      await operations.loadBoard(boardId);
    }
  }

  return { store, ...operations };
}

export type BoardStore = ReturnType<typeof createBoardStore>;
