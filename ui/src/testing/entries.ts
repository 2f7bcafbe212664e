// Builders for file-list entries in tests.
import { failedEntry, readableEntry } from "../features/files/file-intake";
import type { FileEntry, FileMeta } from "../lib/types";

export function meta(path: string, columns: string[], rowCount = 3): FileMeta {
  const filename = path.split("/").pop() ?? path;
  const dot = filename.lastIndexOf(".");
  return {
    path,
    filename,
    format: dot === -1 ? "" : filename.slice(dot + 1).toLowerCase(),
    sheets: [],
    rowCount,
    columns,
    previewRows: [],
  };
}

export function entry(path: string, columns: string[], excludedColumns: string[] = [], rowCount = 3): FileEntry {
  const made = readableEntry(path, meta(path, columns, rowCount));
  return { ...made, config: { ...made.config, excludedColumns } };
}

export function failed(path: string, excludedColumns: string[] = []): FileEntry {
  const made = failedEntry(path, "Could not open file: No such file or directory (os error 2)");
  return { ...made, config: { ...made.config, excludedColumns } };
}
