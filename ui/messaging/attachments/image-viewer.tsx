/**
 * The window's full-window image viewer: a dark layer over everything (page
 * scrolling blocked while open) with the file name, "k of n" and a close
 * button on top, the image in the middle, and previous/next buttons and one
 * dot per image when there are several. Escape closes; the arrow keys page
 * without wrapping around; a click beside the image closes. Mount it once.
 */
import { Dialog } from "radix-ui";
import { ChevronLeft, ChevronRight, X } from "lucide-react";
import { useEffect, type MouseEvent } from "react";
import { useStore } from "zustand";
import { cn } from "../../components/cn";
import { imageViewer, positionLabel } from "./image-viewer-state";

export function ImageViewerLayer() {
  const state = useStore(imageViewer);
  const { images, index, open } = state;
  const image = images[index];
  const several = images.length > 1;
  const position = positionLabel(state);

  // The arrow keys page wherever the focus is (a button that just turned disabled drops it).
  useEffect(() => {
    if (!open) return;
    const onKeyDown = (event: globalThis.KeyboardEvent) => {
      if (event.key === "ArrowLeft") imageViewer.getState().previous();
      else if (event.key === "ArrowRight") imageViewer.getState().next();
      else return;
      event.preventDefault();
    };
    document.addEventListener("keydown", onKeyDown);
    return () => document.removeEventListener("keydown", onKeyDown);
  }, [open]);
  // Clicks on the layer itself (not the image or a control) close the viewer.
  const closeOnBackdrop = (event: MouseEvent) => {
    if (event.target === event.currentTarget) state.closeImage();
  };

  const navButton = "absolute top-1/2 -translate-y-1/2 inline-flex size-11 items-center justify-center rounded-full bg-white/10 text-white hover:bg-white/20 disabled:opacity-30";

  return (
    <Dialog.Root open={open && image !== undefined} onOpenChange={(next) => (next ? undefined : state.closeImage())}>
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-[60] bg-black/90 animate-[ob-fade-in_300ms_ease-out]" />
        <Dialog.Content
          aria-describedby={undefined}
          className="fixed inset-0 z-[60] flex flex-col text-white outline-none animate-[ob-fade-in_300ms_ease-out]"
          data-image-viewer=""
        >
          <div className="flex items-center gap-3 px-4 py-3">
            <Dialog.Title className="min-w-0 truncate text-sm font-medium">{image?.name}</Dialog.Title>
            {position && (
              <span className="shrink-0 text-sm text-white/70" data-viewer-position="">
                {position}
              </span>
            )}
            <div className="flex-1" />
            <Dialog.Close aria-label="Close image viewer" title="Close image viewer" className="inline-flex size-9 items-center justify-center rounded-full hover:bg-white/15">
              <X className="size-5" />
            </Dialog.Close>
          </div>
          <div className="relative flex min-h-0 flex-1 items-center justify-center px-16 pb-4" onClick={closeOnBackdrop}>
            {image && <img key={image.url} src={image.url} alt={image.name} className="max-h-full max-w-full rounded object-contain shadow-2xl" />}
            {several && (
              <>
                <button type="button" aria-label="Previous image" title="Previous image" disabled={index === 0} onClick={state.previous} className={cn(navButton, "left-4")}>
                  <ChevronLeft className="size-6" />
                </button>
                <button type="button" aria-label="Next image" title="Next image" disabled={index === images.length - 1} onClick={state.next} className={cn(navButton, "right-4")}>
                  <ChevronRight className="size-6" />
                </button>
              </>
            )}
          </div>
          {several && (
            <div className="flex items-center justify-center gap-1.5 pb-5" onClick={closeOnBackdrop}>
              {images.map((entry, i) => (
                <button
                  key={`${i}:${entry.url}`}
                  type="button"
                  aria-label={`Open image ${i + 1}`}
                  aria-current={i === index}
                  onClick={() => state.show(i)}
                  className={cn("h-2 rounded-full transition-all", i === index ? "w-6 bg-white" : "w-2 bg-white/40 hover:bg-white/70")}
                />
              ))}
            </div>
          )}
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
