// Changes to the files' column exclusions. Each answers a new list in which
// only the changed entries (and their configs) are new objects.
import { fileColumns } from "../../lib/columns";
import type { FileEntry } from "../../lib/types";

function withExcluded(entry: FileEntry, excludedColumns: string[]): FileEntry {
  return { ...entry, config: { ...entry.config, excludedColumns } };
}

/** Position in `files` of the readable file shown at `readablePos`. */
function indexOfReadable(files: readonly FileEntry[], readablePos: number): number {
  let seen = -1;
  for (let idx = 0; idx < files.length; idx++) {
    if (files[idx].error === null && ++seen === readablePos) return idx;
  }
  return -1;
}

function replaceReadable(
  files: readonly FileEntry[],
  readablePos: number,
  change: (entry: FileEntry) => string[],
): FileEntry[] {
  const target = indexOfReadable(files, readablePos);
  if (target === -1) return [...files];
  return files.map((entry, idx) => (idx === target ? withExcluded(entry, change(entry)) : entry));
}

/**
 * The vertical view's toggle works on every listed file, failed ones and files
 * without the column included: the exclusion means "leave this column out".
 */
export function toggleVerticalExclusion(files: readonly FileEntry[], column: string): FileEntry[] {
  const anyExcludes = files.some((entry) => entry.config.excludedColumns.includes(column));
  if (anyExcludes) {
    return files.map((entry) =>
      entry.config.excludedColumns.includes(column)
        ? withExcluded(entry, entry.config.excludedColumns.filter((name) => name !== column))
        : entry,
    );
  }
  return files.map((entry) => withExcluded(entry, [...entry.config.excludedColumns, column]));
}

export function toggleExcludedColumn(files: readonly FileEntry[], readablePos: number, column: string): FileEntry[] {
  return replaceReadable(files, readablePos, (entry) => {
    const current = entry.config.excludedColumns;
    return current.includes(column) ? current.filter((name) => name !== column) : [...current, column];
  });
}

export function excludeAllColumns(files: readonly FileEntry[], readablePos: number): FileEntry[] {
  return replaceReadable(files, readablePos, (entry) => fileColumns(entry));
}

export function includeAllColumns(files: readonly FileEntry[], readablePos: number): FileEntry[] {
  return replaceReadable(files, readablePos, () => []);
}

export function resetExcludedColumns(files: readonly FileEntry[]): FileEntry[] {
  return files.map((entry) => (entry.config.excludedColumns.length > 0 ? withExcluded(entry, []) : entry));
}
