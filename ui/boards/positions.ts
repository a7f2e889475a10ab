/** Fractional positions of lists and cards: a new place between two neighbours. */
export const POSITION_GAP = 1024;

export function positionBetween(before: number | undefined, after: number | undefined): number {
  if (before !== undefined && after !== undefined) return (before + after) / 2;
  if (before !== undefined) return before + POSITION_GAP;
  if (after !== undefined) return after / 2;
  return POSITION_GAP;
}
