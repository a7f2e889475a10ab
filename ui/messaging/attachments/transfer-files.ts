/**
 * Files carried by a drag or a paste. A drag shows the drop overlay only when
 * it carries files; a paste attaches files only when it carries no text, so
 * pasting text (which some programs send with a picture of it) stays text.
 */
export interface TransferLike {
  readonly types: readonly string[] | DOMStringList;
  readonly files: ArrayLike<File> | null;
}

function typeList(types: TransferLike["types"]): string[] {
  return Array.from(types as ArrayLike<string>);
}

export function carriesFiles(transfer: Pick<TransferLike, "types"> | null | undefined): boolean {
  return transfer ? typeList(transfer.types).includes("Files") : false;
}

export function droppedFiles(transfer: TransferLike | null | undefined): File[] {
  return transfer?.files ? Array.from(transfer.files) : [];
}

export function pastedFiles(transfer: TransferLike | null | undefined): File[] {
  if (!transfer || typeList(transfer.types).includes("text/plain")) return [];
  return droppedFiles(transfer);
}
