import { describe, expect, it } from "vitest";
import { cardPlacement, isSamePlace, listDropPosition } from "./drop-rules";
import { applyLoadedBoard, emptyEntities, moveCardLocal, removeBoard, removeList, upsertCard, type BoardEntities } from "./entities";
import { positionBetween } from "./positions";
import type { TaskBoard, TaskCard, TaskList } from "./records";
import { applyBoardEvent, readBoardEvent } from "./server-events";

const board = (id: string, createdAt = 1): TaskBoard => ({ id, name: id, createdBy: "u1", createdAt, updatedAt: createdAt });
const list = (id: string, position: number, boardId = "b1"): TaskList => ({ id, boardId, name: id, position, createdAt: 1, updatedAt: 1 });
const card = (id: string, listId: string, position: number, updatedAt = 1, boardId = "b1"): TaskCard => ({
  id, boardId, listId, title: id, description: null, assigneeId: null, dueDate: null, position, createdBy: "u1", createdAt: 1, updatedAt,
});

/** Board b1 with lists L1 (a, b, c) and L2 (d), and board b2 with list M (e). */
function fixture(): BoardEntities {
  const one = applyLoadedBoard(emptyEntities, board("b1"), [list("L2", 2048), list("L1", 1024)], [
    card("c", "L1", 3072), card("a", "L1", 1024), card("b", "L1", 2048), card("d", "L2", 1024),
  ]);
  return applyLoadedBoard(one, board("b2", 2), [list("M", 1024, "b2")], [card("e", "M", 1024, 1, "b2")]);
}

describe("positionBetween", () => {
  it.each([
    ["append to an empty list", undefined, undefined, 1024],
    ["append after 3072", 3072, undefined, 4096],
    ["first before 1024", undefined, 1024, 512],
    ["between 1024 and 2048", 1024, 2048, 1536],
  ])("%s", (_name, before, after, expected) => {
    expect(positionBetween(before, after)).toBe(expected);
  });
});

describe("board entities", () => {
  it("keeps every list of ids sorted by position, ties by id", () => {
    const state = upsertCard(fixture(), card("aa", "L1", 1024));
    expect(state.cardIdsByList.L1).toEqual(["a", "aa", "b", "c"]);
    expect(state.listIdsByBoard.b1).toEqual(["L1", "L2"]);
    expect(state.boardOrder).toEqual(["b1", "b2"]);
  });

  it.each([
    ["a newer record replaces the stored one", 5, "L2", { L1: ["b", "c"], L2: ["a", "d"] }],
    ["an older record (a late answer) is ignored", 0, "L2", { L1: ["a", "b", "c"], L2: ["d"] }],
    ["an equal time is taken (the echo of the same change)", 1, "L2", { L1: ["b", "c"], L2: ["a", "d"] }],
  ])("%s", (_name, updatedAt, listId, expected) => {
    const state = upsertCard(fixture(), card("a", listId, 512, updatedAt));
    expect({ L1: state.cardIdsByList.L1, L2: state.cardIdsByList.L2 }).toEqual(expected);
  });

  it("removing a board takes its lists and cards and leaves the other board alone", () => {
    const state = removeBoard(fixture(), "b1");
    expect(Object.keys(state.lists)).toEqual(["M"]);
    expect(Object.keys(state.cards)).toEqual(["e"]);
    expect(state.cardIdsByList).toEqual({ M: ["e"] });
    expect(state.listIdsByBoard).toEqual({ b2: ["M"] });
  });

  it("removing a list takes its cards", () => {
    const state = removeList(fixture(), "L1");
    expect(state.listIdsByBoard.b1).toEqual(["L2"]);
    expect(Object.keys(state.cards).sort()).toEqual(["d", "e"]);
  });

  it("moveCardLocal changes nothing when list and position are equal", () => {
    const state = fixture();
    expect(moveCardLocal(state, "a", "L1", 1024)).toBe(state);
    expect(moveCardLocal(state, "a", "L2", 2048).cardIdsByList).toMatchObject({ L1: ["b", "c"], L2: ["d", "a"] });
  });
});

describe("server events", () => {
  it.each([
    ["a moved card leaves its old list", { type: "task-card-moved", actorId: "u2", card: card("a", "L2", 512, 2) }, { L1: ["b", "c"], L2: ["a", "d"] }],
    ["a deleted card leaves every list", { type: "task-card-deleted", actorId: "u2", cardId: "b" }, { L1: ["a", "c"], L2: ["d"] }],
    ["a card of a list not held is ignored", { type: "task-card-created", actorId: "u2", card: card("z", "nope", 1) }, { L1: ["a", "b", "c"], L2: ["d"] }],
    ["a malformed frame changes nothing", { type: "task-card-moved", actorId: "u2", card: { id: 5 } }, { L1: ["a", "b", "c"], L2: ["d"] }],
  ])("%s", (_name, frame, expected) => {
    const read = readBoardEvent(frame);
    const state = read ? applyBoardEvent(fixture(), read.event) : fixture();
    expect({ L1: state.cardIdsByList.L1, L2: state.cardIdsByList.L2 }).toEqual(expected);
  });
});

describe("drop rules", () => {
  it.each([
    // [name, card, target, top below middle, list, index, position]
    ["down onto a later card of its own list goes below it", "a", { kind: "card", id: "b" }, false, "L1", 1, 2560],
    ["up onto an earlier card of its own list goes above it", "c", { kind: "card", id: "a" }, true, "L1", 0, 512],
    ["onto a card of another list, top above its middle", "a", { kind: "card", id: "d" }, false, "L2", 0, 512],
    ["onto a card of another list, top below its middle", "a", { kind: "card", id: "d" }, true, "L2", 1, 2048],
    ["onto a list appends", "d", { kind: "list", id: "L1" }, false, "L1", 3, 4096],
  ] as const)("%s", (_name, cardId, target, below, listId, index, position) => {
    expect(cardPlacement(fixture(), cardId, target, below)).toEqual({ listId, index, position });
  });

  it.each([
    // The preview already put "a" into L2 after "d"; the pointer is on "d".
    ["below the card it was previewed after", true, 1, 2048],
    ["above it when the top edge is above its middle", false, 0, 512],
  ])("a card previewed in another list lands by the edges: %s", (_name, below, index, position) => {
    const origin = fixture();
    const previewed = moveCardLocal(origin, "a", "L2", 2048);
    expect(cardPlacement(previewed, "a", { kind: "card", id: "d" }, below, origin)).toEqual({ listId: "L2", index, position });
  });

  it("refuses a target on another board", () => {
    expect(cardPlacement(fixture(), "a", { kind: "list", id: "M" }, false)).toBeNull();
    expect(cardPlacement(fixture(), "a", { kind: "card", id: "e" }, false)).toBeNull();
  });

  it("a drop back at the starting place is recognised", () => {
    const state = fixture();
    expect(isSamePlace(state, "b", { listId: "L1", index: 1, position: 2048 })).toBe(true);
    expect(isSamePlace(state, "b", { listId: "L1", index: 2, position: 2560 })).toBe(false);
    expect(isSamePlace(state, "b", { listId: "L2", index: 1, position: 2048 })).toBe(false);
  });

  it.each([
    ["first list onto the last", "L1", "L2", 3072],
    ["last list onto the first", "L2", "L1", 512],
    ["a list onto itself", "L1", "L1", null],
    ["onto a list of another board", "L1", "M", null],
  ])("%s", (_name, listId, overId, expected) => {
    expect(listDropPosition(fixture(), listId, overId)).toBe(expected);
  });
});
