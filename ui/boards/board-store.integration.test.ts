// @vitest-environment jsdom
/**
 * Two members' board stores against the real service: each store talks to
 * orbisk-service with its member's token, and Bob's store takes the "task-"
 * frames of his real-time connection. Changes by one show in the other's store
 * in the service's order; refused changes roll back with the service's text;
 * a board deleted elsewhere leaves the store on its next load.
 */
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { RealtimeConnection } from "../realtime/connection";
import { createDispatcher } from "../realtime/dispatcher";
import { eventually, twoMemberWorkspace, type TwoMemberWorkspace } from "../realtime/testing/service-fixture";
import { createServiceRequests } from "../service/request";
import { createBoardStore, type BoardStore } from "./board-store";
import { createTasksApi } from "./tasks-api";

let ws: TwoMemberWorkspace;
let alice: BoardStore;
let bob: BoardStore;
let connection: RealtimeConnection;

function storeFor(token: string, userId: string): BoardStore {
  const { tasksRequest } = createServiceRequests({
    workspace: (...pieces) => ws.service.baseApiUrl + pieces.join(""),
    chat: (...pieces) => ws.service.chatApiUrl + pieces.join(""),
  });
  const store = createBoardStore(createTasksApi(tasksRequest));
  store.setSession(token, userId);
  return store;
}

const titles = (store: BoardStore, listId: string) => {
  const state = store.store.getState();
  return (state.cardIdsByList[listId] ?? []).map((id) => state.cards[id]?.title);
};

/** The ids of a board's lists by name, from a store that holds the board. */
const listsByName = (store: BoardStore, boardId: string) => {
  const state = store.store.getState();
  return Object.fromEntries((state.listIdsByBoard[boardId] ?? []).map((id) => [state.lists[id]?.name, id]));
};

/** Makes a board with lists of cards through Alice's store; answers its id. */
async function makeBoard(name: string, lists: Record<string, string[]>): Promise<string> {
  const board = await alice.createBoard(name);
  if (!board) throw new Error(`the board "${name}" was not created: ${alice.store.getState().mutationError}`);
  for (const [listName, cards] of Object.entries(lists)) {
    const list = await alice.createList(board.id, listName);
    if (!list) throw new Error(`the list "${listName}" was not created`);
    for (const title of cards) expect(await alice.createCard(list.id, title)).toBe(true);
  }
  return board.id;
}

beforeAll(async () => {
  ws = await twoMemberWorkspace();
  alice = storeFor(ws.alice.token, ws.alice.userId);
  bob = storeFor(ws.bob.token, ws.bob.userId);
  const dispatch = createDispatcher({ timeline: { apply: () => undefined }, board: (frame) => bob.applyServerEvent(frame), notify: () => undefined });
  connection = new RealtimeConnection({ url: ws.service.chatWsUrl, dispatch });
  for (const level of ["info", "warn"] as const) vi.spyOn(console, level).mockImplementation(() => undefined);
  connection.connect(ws.bob.token);
  await eventually(() => connection.connectionState === "authenticated", "Bob's connection");
}, 30_000);

afterAll(async () => {
  connection?.disconnect();
  await ws?.service.stop();
});

describe("board stores of two members on the real service", () => {
  it("shows one member's creations and moves in the other's store, in the service's order", async () => {
    const boardId = await makeBoard("Roadmap", { Todo: ["Alpha", "Bravo"], Done: ["Delta"] });
    // Temporary records were replaced by the service's.
    expect(Object.keys(alice.store.getState().cards).some((id) => id.startsWith("temp-"))).toBe(false);
    await bob.loadBoard(boardId);
    const lists = listsByName(bob, boardId);
    expect(titles(bob, lists.Todo ?? "")).toEqual(["Alpha", "Bravo"]);

    const alphaId = alice.store.getState().cardIdsByList[lists.Todo ?? ""]?.[0] ?? "";
    const delta = alice.store.getState().cards[alice.store.getState().cardIdsByList[lists.Done ?? ""]?.[0] ?? ""];
    expect(await alice.moveCard(alphaId, lists.Done ?? "", (delta?.position ?? 0) + 1024)).toBe(true);
    await eventually(() => titles(bob, lists.Done ?? "").join() === "Delta,Alpha", "Alpha in Bob's Done list");
    expect(titles(bob, lists.Todo ?? "")).toEqual(["Bravo"]);

    // Both drop into the same gap: both stores end in the service's order.
    expect(await alice.createCard(lists.Todo ?? "", "Charlie")).toBe(true);
    await eventually(() => titles(bob, lists.Todo ?? "").length === 2, "Charlie in Bob's store");
    const [bravo, charlie] = alice.store.getState().cardIdsByList[lists.Todo ?? ""] ?? [];
    const gap = ((delta?.position ?? 0) + (delta?.position ?? 0) + 1024) / 2;
    await Promise.all([alice.moveCard(bravo ?? "", lists.Done ?? "", gap), bob.moveCard(charlie ?? "", lists.Done ?? "", gap)]);
    const fresh = storeFor(ws.alice.token, ws.alice.userId);
    await fresh.loadBoard(boardId);
    const order = titles(fresh, lists.Done ?? "");
    expect(order[0]).toBe("Delta");
    expect(order[3]).toBe("Alpha");
    expect([...order.slice(1, 3)].sort()).toEqual(["Bravo", "Charlie"]);
    await eventually(() => titles(bob, lists.Done ?? "").join() === order.join(), "Bob's store in the service's order");
    // Alice's store takes her own answer; Bob's move reaches her only on a reload.
    await alice.loadBoard(boardId);
    expect(titles(alice, lists.Done ?? "")).toEqual(order);
  });

  it.each([
    { name: "a board name over 120 characters", run: () => alice.createBoard("b".repeat(121)), error: "Board name is too long" },
    { name: "a move into another board's list", run: async () => {
      const here = await makeBoard("Here", { A: ["Card"] });
      const there = await makeBoard("There", { B: [] });
      const cardId = alice.store.getState().cardIdsByList[listsByName(alice, here).A ?? ""]?.[0] ?? "";
      const moved = await alice.moveCard(cardId, listsByName(alice, there).B ?? "", 1024);
      expect(alice.store.getState().cards[cardId]?.listId).toBe(listsByName(alice, here).A);
      return moved;
    }, error: null },
  ])("rolls back $name with the service's error", async ({ run, error }) => {
    alice.clearMutationError();
    const before = Object.keys(alice.store.getState().boards).length;
    const result = await run();
    expect(result === null || result === false).toBe(true);
    const shown = alice.store.getState().mutationError;
    expect(shown).toBeTruthy();
    if (error) expect(shown).toBe(error);
    expect(Object.keys(alice.store.getState().boards).some((id) => id.startsWith("temp-"))).toBe(false);
    expect(Object.keys(alice.store.getState().boards).length).toBeGreaterThanOrEqual(before);
  });

  it("drops a board deleted by the other member on the next load, and a second delete counts as done", async () => {
    const boardId = await makeBoard("Short-lived", { Only: ["Card"] });
    await bob.loadBoard(boardId);
    const cardId = bob.store.getState().cardIdsByList[listsByName(bob, boardId).Only ?? ""]?.[0] ?? "";
    expect(await alice.deleteCard(cardId)).toBe(true);
    await eventually(() => !bob.store.getState().cards[cardId], "the card to leave Bob's store");
    expect(await bob.deleteCard(cardId)).toBe(true);
    expect(bob.store.getState().mutationError).toBeNull();

    // A store without a connection holds the board until its next load.
    const offline = storeFor(ws.bob.token, ws.bob.userId);
    await offline.loadBoard(boardId);
    expect(offline.store.getState().boards[boardId]?.name).toBe("Short-lived");
    expect(await alice.deleteBoard(boardId)).toBe(true);
    await eventually(() => !bob.store.getState().boards[boardId], "the board to leave Bob's store");
    expect(offline.store.getState().boards[boardId]).toBeDefined();
    await offline.loadBoard(boardId);
    expect(offline.store.getState().boards[boardId]).toBeUndefined();
    expect(offline.store.getState().listIdsByBoard[boardId]).toBeUndefined();
    expect(offline.store.getState().boardError).toBeNull();
  });
});
