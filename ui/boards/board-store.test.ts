import { describe, expect, it } from "vitest";
import { createBoardStore } from "./board-store";
import type { TaskCard } from "./records";
import type { TasksApi } from "./tasks-api";

const card = (id: string, listId: string, position: number, updatedAt = 1): TaskCard => ({
  id, boardId: "b1", listId, title: id, description: null, assigneeId: null, dueDate: null, position, createdBy: "u1", createdAt: 1, updatedAt,
});

/** A store holding board b1 with L1 (a, b) and L2 (empty), loaded through an answer held in memory. */
async function loaded() {
  const answer = {
    board: { id: "b1", name: "B", createdBy: "u1", createdAt: 1, updatedAt: 1 },
    lists: [
      { id: "L1", boardId: "b1", name: "L1", position: 1024, createdAt: 1, updatedAt: 1 },
      { id: "L2", boardId: "b1", name: "L2", position: 2048, createdAt: 1, updatedAt: 1 },
    ],
    cards: [card("a", "L1", 1024), card("b", "L1", 2048)],
  };
  const api = { loadBoard: () => Promise.resolve(answer) } as unknown as TasksApi; // only loadBoard is used here
  const boards = createBoardStore(api);
  boards.setSession("token", "me");
  await boards.loadBoard("b1");
  return boards;
}

describe("board store snapshots", () => {
  it("restoring a drag snapshot keeps what another member did meanwhile", async () => {
    const boards = await loaded();
    const snapshot = boards.captureEntitiesSnapshot();
    boards.moveCardLocal("a", "L2", 1024);
    boards.applyServerEvent({ type: "task-card-moved", actorId: "sam", card: card("b", "L2", 1024, 2) });
    boards.applyServerEvent({ type: "task-card-created", actorId: "sam", card: card("c", "L1", 4096, 2) });
    boards.restoreEntitiesSnapshot(snapshot);
    const { cardIdsByList } = boards.store.getState();
    expect(cardIdsByList.L1).toEqual(["a", "c"]);
    expect(cardIdsByList.L2).toEqual(["b"]);
  });

  it("ignores the user's own events", async () => {
    const boards = await loaded();
    boards.applyServerEvent({ type: "task-card-deleted", actorId: "me", cardId: "a" });
    expect(boards.store.getState().cardIdsByList.L1).toEqual(["a", "b"]);
    boards.applyServerEvent({ type: "task-card-deleted", actorId: "sam", cardId: "a" });
    expect(boards.store.getState().cardIdsByList.L1).toEqual(["b"]);
  });
});
