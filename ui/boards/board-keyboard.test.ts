import { describe, expect, it } from "vitest";
import type { ClientRect } from "@dnd-kit/core";
import { keyboardStep, listRects } from "./board-keyboard";

const rect = (left: number, top: number, width: number, height: number): ClientRect => ({ left, top, width, height, right: left + width, bottom: top + height });

/** Three lists 288 wide, 12 apart; the dragged card (272 × 60) sits in the middle list. */
const right = rect(612, 0, 288, 600);
const left = rect(12, 0, 288, 600);
const middle = rect(312, 0, 288, 600);
const lists = [right, left, middle];
const card = rect(320, 100, 272, 60);

describe("keyboardStep", () => {
  it.each([
    ["ArrowRight", { x: 300, y: 0 }],
    ["ArrowLeft", { x: -300, y: 0 }],
    ["ArrowDown", { x: 0, y: 68 }],
    ["ArrowUp", { x: 0, y: -68 }],
  ])("%s carries the card to the neighbouring place", (code, step) => {
    expect(keyboardStep(code, card, lists)).toEqual(step);
  });

  it.each([
    ["ArrowRight", rect(620, 100, 272, 60)],
    ["ArrowLeft", rect(20, 100, 272, 60)],
  ])("%s past the last list stays put", (code, dragged) => {
    expect(keyboardStep(code, dragged, lists)).toEqual({ x: 0, y: 0 });
  });

  it("leaves other keys to the sensor (Space, Enter and Escape drop or cancel)", () => {
    expect(keyboardStep("Space", card, lists)).toBeNull();
  });
});

describe("listRects", () => {
  const container = (id: string, r: ClientRect | null) => ({
    id,
    key: id,
    data: { current: undefined },
    disabled: false,
    node: { current: r ? ({ getBoundingClientRect: () => r } as unknown as HTMLElement) : null },
    rect: { current: null },
  });
  const all = [container("list:a", right), container("card:x", card), container("list:b", left), container("list:gone", null)];
  const containers = { getEnabled: () => all };

  it("takes the rects the drag measured, lists only", () => {
    const droppableRects = new Map([["list:a", middle], ["card:x", card]]);
    expect(listRects({ droppableRects, droppableContainers: containers })).toEqual([middle]);
  });

  it("measures the mounted lists itself when the drag has measured none yet (a key right after the pick-up)", () => {
    expect(listRects({ droppableRects: new Map(), droppableContainers: containers })).toEqual([right, left]);
  });
});
