/**
 * The composer's "Attach files" button: the system file dialog for any number
 * of files of any type. The selection is reset after each pick, so the same
 * file can be picked again.
 */
import { useRef, type ChangeEvent } from "react";
import { Paperclip } from "lucide-react";

export interface FilePickerProps {
  onFiles(files: File[]): void;
  disabled?: boolean;
}

export function FilePicker({ onFiles, disabled = false }: FilePickerProps) {
  const input = useRef<HTMLInputElement>(null);
  const picked = (event: ChangeEvent<HTMLInputElement>) => {
    const files = Array.from(event.currentTarget.files ?? []);
    event.currentTarget.value = "";
    if (files.length > 0) onFiles(files);
  };
  return (
    <>
      <button
        type="button"
        title="Attach files"
        aria-label="Attach files"
        disabled={disabled}
        onClick={() => input.current?.click()}
        className="inline-flex size-8 items-center justify-center rounded-md text-muted-foreground hover:bg-muted hover:text-foreground disabled:opacity-40"
      >
        <Paperclip className="size-4" />
      </button>
      <input ref={input} type="file" multiple hidden tabIndex={-1} onChange={picked} data-file-picker="" />
    </>
  );
}
