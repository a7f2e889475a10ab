import { describe, expect, it } from "vitest";
import { createImageViewer, openAt, positionLabel, step, type ViewerState } from "./image-viewer-state";

const images = (n: number) => Array.from({ length: n }, (_, i) => ({ url: `http://cdn/${i + 1}.png`, name: `${i + 1}.png` }));

describe("opening", () => {
  it.each([
    [3, 1, 1],
    [3, -4, 0],
    [3, 9, 2],
    [3, 1.7, 1],
    [3, Number.NaN, 0],
    [1, 5, 0],
  ])("%d images from %d start at %d", (n, start, index) => {
    expect(openAt(images(n), start)).toMatchObject({ open: true, index });
  });

  it("stays closed with no images", () => {
    expect(openAt([], 0).open).toBe(false);
  });
});

describe("paging, as the arrow keys do it", () => {
  it.each<[number, number, -1 | 1, number]>([
    [2, 1, 1, 1], // ArrowRight on the last image does nothing
    [2, 1, -1, 0], // ArrowLeft shows the first
    [2, 0, -1, 0], // no wrap-around backwards
    [3, 0, 1, 1],
  ])("%d images at %d, by %d → %d", (n, from, by, to) => {
    expect(step(openAt(images(n), from), by).index).toBe(to);
  });

  it("does nothing while closed", () => {
    const closed: ViewerState = { images: images(2), index: 0, open: false };
    expect(step(closed, 1)).toBe(closed);
  });
});

describe("the position label", () => {
  it.each([
    [1, 0, null],
    [2, 1, "2 of 2"],
    [5, 0, "1 of 5"],
  ])("%d images at %d read %s", (n, index, label) => {
    expect(positionLabel(openAt(images(n), index))).toBe(label);
  });
});

describe("the window's viewer", () => {
  it("opens a message's images at the second, pages back and closes", () => {
    const viewer = createImageViewer();
    viewer.getState().openImages(images(2), 1);
    expect(positionLabel(viewer.getState())).toBe("2 of 2");
    viewer.getState().next();
    expect(viewer.getState().index).toBe(1);
    viewer.getState().previous();
    expect(viewer.getState()).toMatchObject({ index: 0, open: true });
    viewer.getState().show(7);
    expect(viewer.getState().index).toBe(0);
    viewer.getState().closeImage();
    expect(viewer.getState()).toMatchObject({ open: false, images: [] });
    viewer.getState().openImage("http://cdn/x.png", "x.png");
    expect(viewer.getState()).toMatchObject({ open: true, index: 0, images: [{ url: "http://cdn/x.png", name: "x.png" }] });
  });
});
