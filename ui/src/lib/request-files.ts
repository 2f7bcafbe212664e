// The `files` argument of a merge, shared by "Merge & Save" and applying a saved setting.
import type { FileConfig } from "../native/commands";
import type { FileEntry } from "./types";

/** One record per readable file with the given exclusions, keys in the bridge's order. */
export function requestFiles(readable: readonly FileEntry[], exclusions: readonly string[][]): FileConfig[] {
  return readable.map((entry, idx) => ({
    path: entry.config.path,
    sheetIndex: entry.config.sheetIndex,
    headerRow: entry.config.headerRow,
    columnMap: entry.config.columnMap,
    skipEmptyRows: entry.config.skipEmptyRows,
    excludedColumns: exclusions[idx],
  }));
}
