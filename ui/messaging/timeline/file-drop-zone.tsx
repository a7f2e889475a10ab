/**
 * Files dragged over the channel view: an overlay says where they go, and a
 * drop adds them to the channel's pending files. Drags that carry no files
 * (text, links) pass through untouched.
 */
import { useRef, useState, type DragEvent, type ReactNode } from "react";
import { Upload } from "lucide-react";
import { carriesFiles, droppedFiles } from "../attachments/transfer-files";

export interface FileDropZoneProps {
  /** Where the files go, named in the overlay ("#general"). */
  target: string;
  onFiles(files: File[]): void;
  children: ReactNode;
}

export function FileDropZone({ target, onFiles, children }: FileDropZoneProps) {
  const [over, setOver] = useState(false);
  // dragenter and dragleave fire for every child crossed; count them to know when the drag left the zone.
  const depth = useRef(0);

  const enter = (event: DragEvent) => {
    if (!carriesFiles(event.dataTransfer)) return;
    event.preventDefault();
    depth.current += 1;
    setOver(true);
  };
  const overZone = (event: DragEvent) => {
    if (!carriesFiles(event.dataTransfer)) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = "copy";
  };
  const leave = (event: DragEvent) => {
    if (!carriesFiles(event.dataTransfer)) return;
    depth.current = Math.max(0, depth.current - 1);
    if (depth.current === 0) setOver(false);
  };
  const drop = (event: DragEvent) => {
    if (!carriesFiles(event.dataTransfer)) return;
    // Ahead of the editor, which would otherwise take the drop itself.
    event.preventDefault();
    event.stopPropagation();
    depth.current = 0;
    setOver(false);
    const files = droppedFiles(event.dataTransfer);
    if (files.length > 0) onFiles(files);
  };

  return (
    <div className="relative flex min-h-0 min-w-0 flex-1" onDragEnterCapture={enter} onDragOverCapture={overZone} onDragLeaveCapture={leave} onDropCapture={drop}>
      {children}
      {over && (
        <div className="pointer-events-none absolute inset-2 z-40 flex items-center justify-center rounded-panel border-2 border-dashed border-accent bg-background/85 backdrop-blur-[1px]" data-drop-overlay="">
          <div className="flex flex-col items-center gap-2 text-center">
            <Upload className="size-8 text-accent" aria-hidden />
            <p className="text-base font-semibold">Drop files to attach</p>
            <p className="text-sm text-muted-foreground">They are added to your message in {target}</p>
          </div>
        </div>
      )}
    </div>
  );
}
