/**
 * The full-window image viewer's state: the list it pages through, the active
 * image and whether it is open. One viewer serves the whole window; any view
 * opens it through `imageViewer`. Paging never wraps around.
 */
import { createStore } from "zustand/vanilla";
import type { ViewerImage } from "./attachment-kinds";

export interface ViewerState {
  images: readonly ViewerImage[];
  index: number;
  open: boolean;
}

export const CLOSED_VIEWER: ViewerState = { images: [], index: 0, open: false };

/** Opens on `start`, clamped to the list; an empty list stays closed. */
export function openAt(images: readonly ViewerImage[], start: number): ViewerState {
  if (images.length === 0) return CLOSED_VIEWER;
  const index = Number.isFinite(start) ? Math.min(Math.max(Math.trunc(start), 0), images.length - 1) : 0;
  return { images, index, open: true };
}

/** Moves by one image when there is one in that direction; otherwise nothing changes. */
export function step(state: ViewerState, by: -1 | 1): ViewerState {
  const index = state.index + by;
  if (!state.open || index < 0 || index >= state.images.length) return state;
  return { ...state, index };
}

/** "2 of 3" when the viewer holds several images, else nothing. */
export function positionLabel(state: ViewerState): string | null {
  return state.images.length > 1 ? `${state.index + 1} of ${state.images.length}` : null;
}

export interface ImageViewerActions {
  openImage(url: string, name: string): void;
  openImages(images: readonly ViewerImage[], start: number): void;
  closeImage(): void;
  show(index: number): void;
  previous(): void;
  next(): void;
}

export type ImageViewerValue = ViewerState & ImageViewerActions;

export function createImageViewer() {
  return createStore<ImageViewerValue>()((set, get) => ({
    ...CLOSED_VIEWER,
    openImage: (url, name) => set(openAt([{ url, name }], 0)),
    openImages: (images, start) => set(openAt([...images], start)),
    closeImage: () => set(CLOSED_VIEWER),
    show: (index) => {
      const { images, open } = get();
      if (open && index >= 0 && index < images.length) set({ index });
    },
    previous: () => set(step(get(), -1)),
    next: () => set(step(get(), 1)),
  }));
}

/** The window's one image viewer. */
export const imageViewer = createImageViewer();
