/** The six cells of a verification code and how typing, pasting and Backspace move through them. */

export const CODE_LENGTH = 6;

export type CodeCells = readonly string[];

export const emptyCells = (): string[] => Array.from({ length: CODE_LENGTH }, () => "");

export interface CellChange {
  cells: string[];
  /** Index of the cell to focus next. */
  focus: number;
}

/**
 * Applies what arrived in cell `index`. Anything but digits is refused (null: the
 * cell keeps its value). An empty value clears the cell. Several digits spread
 * from this cell onward, at most six and never past the last cell; focus moves to
 * start + count, capped at the last cell.
 */
export function applyCellInput(cells: CodeCells, index: number, value: string): CellChange | null {
  if (index < 0 || index >= CODE_LENGTH) return null;
  if (value === "") {
    const next = [...cells];
    next[index] = "";
    return { cells: next, focus: index };
  }
  if (!/^\d+$/.test(value)) return null;
  const digits = value.slice(0, CODE_LENGTH).slice(0, CODE_LENGTH - index);
  const next = [...cells];
  for (let i = 0; i < digits.length; i += 1) next[index + i] = digits[i] as string;
  return { cells: next, focus: Math.min(index + digits.length, CODE_LENGTH - 1) };
}

/** Where Backspace moves focus: to the previous cell when this one is empty, else nowhere. */
export function backspaceFocus(cells: CodeCells, index: number): number | null {
  return cells[index] === "" && index > 0 ? index - 1 : null;
}

export const isComplete = (cells: CodeCells) => cells.length === CODE_LENGTH && cells.every((c) => /^\d$/.test(c));
