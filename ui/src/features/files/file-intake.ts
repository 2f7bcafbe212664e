// Bringing candidate paths into the file list: filter, probe one at a time, append together.
import { fileNameOf, hasAcceptedExtension, pathKey } from "../../lib/paths";
import type { FileConfig, FileEntry, FileMeta } from "../../lib/types";

function initialConfig(path: string): FileConfig {
  return { path, sheetIndex: 0, headerRow: 0, columnMap: {}, skipEmptyRows: true, excludedColumns: [] };
}

export function readableEntry(path: string, meta: FileMeta): FileEntry {
  return { meta, config: initialConfig(path), error: null };
}

/** A file the back end could not read stays listed with its error text in place of its facts. */
export function failedEntry(path: string, error: string): FileEntry {
  return {
    meta: { path, filename: fileNameOf(path), format: "", sheets: [], rowCount: 0, columns: [], previewRows: [] },
    config: initialConfig(path),
    error,
  };
}

/**
 * The candidates worth probing, in order: an accepted extension, and a key that
 * is neither listed, nor being probed, nor repeated earlier in the same batch.
 */
export function selectCandidates(
  candidates: readonly string[],
  listed: readonly FileEntry[],
  inFlight: ReadonlySet<string>,
): string[] {
  const taken = new Set(listed.map((entry) => pathKey(entry.meta.path)));
  const kept: string[] = [];
  for (const path of candidates) {
    const key = pathKey(path);
    if (!hasAcceptedExtension(path) || taken.has(key) || inFlight.has(key)) continue;
    taken.add(key);
    kept.push(path);
  }
  return kept;
}

/**
 * Appends a batch to the list as it is now. The list may have gained the same
 * file meanwhile (another batch finished first), so keys are checked again.
 */
export function appendEntries(current: readonly FileEntry[], batch: readonly FileEntry[]): FileEntry[] {
  const taken = new Set(current.map((entry) => pathKey(entry.meta.path)));
  const next = [...current];
  for (const entry of batch) {
    const key = pathKey(entry.meta.path);
    if (taken.has(key)) continue;
    taken.add(key);
    next.push(entry);
  }
  return next;
}

export interface IntakeContext {
  /** The list when the call starts. */
  listed: readonly FileEntry[];
  /** Keys whose probe is pending; shared by every call. */
  inFlight: Set<string>;
  probe(path: string): Promise<FileMeta>;
  describeError(error: unknown): string;
  /** Appends a batch to the latest list, checking keys again as `appendEntries` does. */
  append(batch: readonly FileEntry[]): void;
}

export async function addFiles(candidates: readonly string[], context: IntakeContext): Promise<void> {
  const kept = selectCandidates(candidates, context.listed, context.inFlight);
  const keys = kept.map(pathKey);
  for (const key of keys) context.inFlight.add(key);
  try {
    const batch: FileEntry[] = [];
    // One probe at a time: a batch of large workbooks must not all be read at once.
    for (const path of kept) {
      try {
        batch.push(readableEntry(path, await context.probe(path)));
      } catch (error) {
        batch.push(failedEntry(path, context.describeError(error)));
      }
    }
    if (batch.length > 0) context.append(batch);
  } finally {
    for (const key of keys) context.inFlight.delete(key);
  }
}
