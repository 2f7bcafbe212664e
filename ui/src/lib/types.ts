// Records that cross the bridge and the page's own file-list entry.

/** Answer of `parse_file`: what the back end found in one input file. */
export interface FileMeta {
  path: string;
  filename: string;
  format: string;
  sheets: string[];
  rowCount: number;
  columns: string[];
  previewRows: string[][];
}

/** Per-file options sent with `merge_and_export`. */
export interface FileConfig {
  path: string;
  sheetIndex: number;
  headerRow: number;
  columnMap: Record<string, string>;
  skipEmptyRows: boolean;
  excludedColumns: string[];
}

/** One row of the file list; `error` is null for a file the back end could read. */
export interface FileEntry {
  meta: FileMeta;
  config: FileConfig;
  error: string | null;
}

export type MergeDirection = "vertical" | "horizontal";

export type OutputFormat = "xlsx" | "csv" | "tsv" | "txt";

export type ViewTab = "merge" | "apply" | "settings";

/** The columns one file contributes to a saved side-by-side setting. */
export interface PresetFileColumns {
  filename: string;
  includedColumns: string[];
}

/** One saved set of merge choices, as kept under the store key `presets`. */
export interface Preset {
  name: string;
  direction: MergeDirection;
  keepUnmatched: boolean;
  renameDuplicates: boolean;
  skipDuplicateColumns: boolean;
  format: OutputFormat;
  matchedColumnOrder: string[];
  fileColumns: PresetFileColumns[];
  joinColumns: string[];
  fileOrder: string[];
  savedAt: string;
}

export function readableFiles(files: readonly FileEntry[]): FileEntry[] {
  return files.filter((entry) => entry.error === null);
}
