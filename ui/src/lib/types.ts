// The page's own records: the file-list entry and the saved settings, beside the bridge's records.

import type { ExportSettings, FileConfig, FileMeta } from "../native/commands";

export type { FileConfig, FileMeta };

/** One row of the file list; `error` is null for a file the back end could read. */
export interface FileEntry {
  meta: FileMeta;
  config: FileConfig;
  error: string | null;
}

export type MergeDirection = ExportSettings["mergeDirection"];

export type OutputFormat = ExportSettings["format"];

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
