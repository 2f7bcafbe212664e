/**
 * Which remove button takes the focus after the row at `removed` of `count`
 * rows is removed: the next row's, which moves up into the same position, or
 * the previous row's when the last was removed; null when no row is left.
 */
export function focusAfterRemoval(removed: number, count: number): number | null {
  if (count <= 1) return null;
  return removed < count - 1 ? removed : removed - 1;
}
