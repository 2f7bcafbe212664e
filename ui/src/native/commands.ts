// The application's own commands (not the shell's plugins), one typed function each: the only
// place their names and argument keys are written. Each answers a promise that rejects with the
// back end's error text, like every call of this module's `invoke`.
import { invoke } from "./index";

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

/** Per-file options sent with `merge_and_export`, keys in the bridge's order. */
export interface FileConfig {
  path: string;
  sheetIndex: number;
  headerRow: number;
  columnMap: Record<string, string>;
  skipEmptyRows: boolean;
  excludedColumns: string[];
}

/** The options of one merge and its output, keys in the bridge's order. */
export interface ExportSettings {
  outputPath: string;
  format: "xlsx" | "csv" | "tsv" | "txt";
  includeHeader: boolean;
  deduplicate: boolean;
  mergeDirection: "vertical" | "horizontal";
  keepUnmatched: boolean;
  selectedUnmatchedColumns: string[];
  renameDuplicates: boolean;
  skipDuplicateColumns: boolean;
  joinColumns: string[];
  columnOrder: string[];
  strictColumnOrder: boolean;
}

/** The arguments of `merge_and_export`. */
export interface MergeRequest {
  files: FileConfig[];
  settings: ExportSettings;
}

/** Probes one input file. */
export function parseFile(path: string): Promise<FileMeta> {
  return invoke<FileMeta>("parse_file", { path });
}

/** Merges the files and writes the output; answers the written file's path. */
export function mergeAndExport(request: MergeRequest): Promise<string> {
  return invoke<string>("merge_and_export", { files: request.files, settings: request.settings });
}

/** Opens the file explorer on the folder of `path`; answers null. */
export function revealInExplorer(path: string): Promise<null> {
  return invoke<null>("reveal_in_explorer", { path });
}
