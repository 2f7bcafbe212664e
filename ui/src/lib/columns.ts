// Column rules shared by the column view, the merge request and saved settings.
import type { FileEntry } from "./types";

/**
 * A header read as one cell that still holds tabs (a tab-separated file probed
 * with another delimiter) is split into its real names; any other list is kept.
 */
export function normalizeColumns(columns: readonly string[]): string[] {
  if (columns.length === 1 && columns[0].includes("\t")) {
    return columns[0].split("\t").filter((piece) => piece !== "");
  }
  return [...columns];
}

export function fileColumns(entry: FileEntry): string[] {
  return normalizeColumns(entry.meta.columns);
}

/** The files' paths, one per line: the same string exactly while the same files stand in the same order. */
export function filesKey(files: readonly FileEntry[]): string {
  return files.map((entry) => entry.meta.path).join("\n");
}

/**
 * The columns that count as matched: the normalized columns of the first
 * readable file that has any. Not an intersection — a column of that file that
 * others lack is still matched.
 */
export function sharedColumns(readable: readonly FileEntry[]): ReadonlySet<string> {
  const source = readable.find((entry) => entry.meta.columns.length > 0);
  return new Set(source ? fileColumns(source) : []);
}

/**
 * Keeps the user's order for the columns that stay shared and appends newly
 * shared ones in their own order. Answers `previous` itself when nothing
 * changes, so state holders can skip a re-render.
 */
export function upkeepMatchedOrder(previous: readonly string[], shared: ReadonlySet<string>): string[] {
  const kept = previous.filter((name) => shared.has(name));
  const known = new Set(kept);
  const added = [...shared].filter((name) => !known.has(name));
  const next = [...kept, ...added];
  const unchanged = next.length === previous.length && next.every((name, idx) => name === previous[idx]);
  return unchanged ? (previous as string[]) : next;
}

/** Takes the item at `from` out, then inserts it at `to` of the shortened list. */
export function moveItem<T>(list: readonly T[], from: number, to: number): T[] {
  const next = [...list];
  const [moved] = next.splice(from, 1);
  next.splice(to, 0, moved);
  return next;
}

/** The distinct columns of all given files, in order of first appearance. */
export function allColumns(readable: readonly FileEntry[]): string[] {
  const seen = new Set<string>();
  for (const entry of readable) {
    for (const name of fileColumns(entry)) seen.add(name);
  }
  return [...seen];
}

export interface VerticalLists {
  matched: string[];
  unmatched: string[];
  excluded: ReadonlySet<string>;
}

export function verticalLists(
  readable: readonly FileEntry[],
  shared: ReadonlySet<string>,
  matchedColumnOrder: readonly string[],
): VerticalLists {
  const all = allColumns(readable);
  const orderSource = matchedColumnOrder.length > 0 ? matchedColumnOrder : all;
  const excluded = new Set<string>();
  for (const entry of readable) {
    for (const name of entry.config.excludedColumns) excluded.add(name);
  }
  return {
    matched: orderSource.filter((name) => shared.has(name)),
    unmatched: all.filter((name) => !shared.has(name)),
    excluded,
  };
}

/**
 * The columns a vertical merge is to write, in the order written, as the card
 * shows them included: the matched columns no file excludes, in the matched
 * order, then, while unmatched columns are kept, the selected unmatched
 * columns no file excludes, in their shown order.
 */
export function includedVerticalColumns(
  lists: VerticalLists,
  keepUnmatched: boolean,
  selectedUnmatched: readonly string[],
): string[] {
  const included = new Set(lists.matched.filter((name) => !lists.excluded.has(name)));
  if (keepUnmatched) {
    const selected = new Set(selectedUnmatched);
    for (const name of lists.unmatched) {
      if (selected.has(name) && !lists.excluded.has(name)) included.add(name);
    }
  }
  return [...included];
}

/**
 * The request values that make a vertical merge write exactly `included`, in
 * that order: all columns are kept and narrowed to those named, which also
 * lead the order. With none included the merge keeps only the columns every
 * file has.
 */
export function verticalWriteSettings(included: readonly string[]): {
  keepUnmatched: boolean;
  selectedUnmatchedColumns: string[];
  columnOrder: string[];
} {
  return { keepUnmatched: included.length > 0, selectedUnmatchedColumns: [...included], columnOrder: [...included] };
}

/** The key file `position` is joined on: its own entry, else the first entry, else none (""). */
export function joinKeyOf(joinColumns: readonly string[], position: number): string {
  return joinColumns[position] || joinColumns[0] || "";
}

/** Whether a side-by-side merge joins on a key: only the first file's choice decides. */
export function joinsOnKey(joinColumns: readonly string[]): boolean {
  return (joinColumns[0] ?? "") !== "";
}

/**
 * For each of `fileCount` side-by-side files, the key column the join matches
 * on but does not write: every later file's own key, whatever its name, since
 * the matched rows are found through the first file's key column. All empty
 * when the files are placed by position.
 */
export function unwrittenJoinKeys(joinColumns: readonly string[], fileCount: number): string[] {
  const joins = joinsOnKey(joinColumns);
  return Array.from({ length: fileCount }, (_, position) => (joins && position > 0 ? joinKeyOf(joinColumns, position) : ""));
}

/**
 * For each file, the columns that earlier files keep (have and do not exclude).
 * Answer k is what file k would duplicate when duplicate columns are skipped.
 */
export function keptEarlierSets(readable: readonly FileEntry[]): ReadonlySet<string>[] {
  const sets: ReadonlySet<string>[] = [];
  const kept = new Set<string>();
  for (const entry of readable) {
    sets.push(new Set(kept));
    const own = new Set(entry.config.excludedColumns);
    for (const name of fileColumns(entry)) {
      if (!own.has(name)) kept.add(name);
    }
  }
  return sets;
}
