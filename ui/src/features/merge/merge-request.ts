// The `merge_and_export` request and the option rules that keep the merge
// choices in step with the file list.
import {
  fileColumns,
  includedVerticalColumns,
  joinsOnKey,
  keptEarlierSets,
  sharedColumns,
  verticalLists,
  verticalWriteSettings,
} from "../../lib/columns";
import { formatCount } from "../../lib/locale";
import { requestFiles } from "../../lib/request-files";
import type { FileEntry, MergeDirection, OutputFormat } from "../../lib/types";
import type { DialogFilter } from "../../native";
import type { MergeRequest } from "../../native/commands";

export const FORMAT_CHOICES: readonly { value: OutputFormat; label: string }[] = [
  { value: "xlsx", label: "XLSX" },
  { value: "csv", label: "CSV" },
  { value: "tsv", label: "TSV" },
  { value: "txt", label: "TXT" },
];

/** Output format proposed for a first input file of the given format: text stays text, any workbook gives XLSX. */
export function formatForInput(inputFormat: string): OutputFormat {
  const lower = inputFormat.toLowerCase();
  return lower === "csv" || lower === "tsv" || lower === "txt" ? lower : "xlsx";
}

export function saveDialogOptions(format: OutputFormat): { defaultPath: string; filters: DialogFilter[] } {
  return {
    defaultPath: `merged.${format}`,
    filters: [{ name: format.toUpperCase(), extensions: [format] }],
  };
}

/**
 * The join column proposed for every file: the first column of the first
 * file with columns that all files with columns have. Empty with fewer than
 * two such files, or when they share nothing.
 */
export function defaultJoinKey(readable: readonly FileEntry[]): string {
  const withColumns = readable.filter((entry) => entry.meta.columns.length > 0).map(fileColumns);
  if (withColumns.length < 2) return "";
  const others = withColumns.slice(1).map((columns) => new Set(columns));
  return withColumns[0].find((name) => others.every((set) => set.has(name))) ?? "";
}

/**
 * Keeps each file's join choice by position while the number of readable
 * files stays, dropping a choice the file now at that position lacks; a
 * change in that number replaces every choice by the default key. Answers
 * `previous` itself when nothing changes.
 */
export function upkeepJoinColumns(previous: readonly string[], readable: readonly FileEntry[]): string[] {
  let next: string[];
  if (previous.length === readable.length) {
    next = previous.map((name, idx) => (name !== "" && fileColumns(readable[idx]).includes(name) ? name : ""));
  } else {
    const key = defaultJoinKey(readable);
    next = readable.map(() => key);
  }
  const unchanged = next.length === previous.length && next.every((name, idx) => name === previous[idx]);
  return unchanged ? (previous as string[]) : next;
}

/** A new list of one entry per readable file with `column` at `position`. */
export function withJoinColumn(
  joinColumns: readonly string[],
  fileCount: number,
  position: number,
  column: string,
): string[] {
  return Array.from({ length: fileCount }, (_, idx) => (idx === position ? column : (joinColumns[idx] ?? "")));
}

/**
 * Whether a merge leaves out a column whose name an earlier file already
 * brings: side by side when duplicates are skipped, and in a join that does
 * not rename them, which drops them after the join.
 */
export function leavesOutDuplicates(
  choices: Pick<MergeChoices, "mergeDirection" | "joinColumns" | "renameDuplicates" | "skipDuplicateColumns">,
): boolean {
  if (choices.mergeDirection !== "horizontal") return false;
  return choices.skipDuplicateColumns || (joinsOnKey(choices.joinColumns) && !choices.renameDuplicates);
}

/**
 * What each readable file leaves out of the merge: its own exclusions, once
 * each, and when duplicates are left out also the columns an earlier file
 * already brings, in the file's column order.
 */
export function mergeExclusions(readable: readonly FileEntry[], leaveOutDuplicates: boolean): string[][] {
  const earlier = leaveOutDuplicates ? keptEarlierSets(readable) : [];
  return readable.map((entry, idx) => {
    const excluded = [...new Set(entry.config.excludedColumns)];
    if (leaveOutDuplicates) {
      const listed = new Set(excluded);
      for (const name of fileColumns(entry)) {
        if (earlier[idx].has(name) && !listed.has(name)) {
          listed.add(name);
          excluded.push(name);
        }
      }
    }
    return excluded;
  });
}

/** The merge choices as the page holds them. */
export interface MergeChoices {
  mergeDirection: MergeDirection;
  keepUnmatched: boolean;
  selectedUnmatched: readonly string[];
  renameDuplicates: boolean;
  skipDuplicateColumns: boolean;
  joinColumns: readonly string[];
  format: OutputFormat;
  matchedColumnOrder: readonly string[];
}

/**
 * A vertical merge writes exactly the included columns, in their shown order.
 * With none included the common columns that stay are all excluded, being
 * among the first file's.
 */
function verticalColumnSettings(choices: MergeChoices, readable: readonly FileEntry[]) {
  const lists = verticalLists(readable, sharedColumns(readable), choices.matchedColumnOrder);
  return verticalWriteSettings(includedVerticalColumns(lists, choices.keepUnmatched, choices.selectedUnmatched));
}

/** The request of "Merge & Save" for the readable files, written to `outputPath`. */
export function buildMergeRequest(choices: MergeChoices, readable: readonly FileEntry[], outputPath: string): MergeRequest {
  const columns =
    choices.mergeDirection === "vertical"
      ? verticalColumnSettings(choices, readable)
      : { keepUnmatched: choices.keepUnmatched, selectedUnmatchedColumns: [...choices.selectedUnmatched], columnOrder: [] };
  return {
    files: requestFiles(readable, mergeExclusions(readable, leavesOutDuplicates(choices))),
    settings: {
      outputPath,
      format: choices.format,
      includeHeader: true,
      deduplicate: false,
      mergeDirection: choices.mergeDirection,
      keepUnmatched: columns.keepUnmatched,
      selectedUnmatchedColumns: columns.selectedUnmatchedColumns,
      renameDuplicates: choices.renameDuplicates,
      skipDuplicateColumns: choices.skipDuplicateColumns,
      joinColumns: [...choices.joinColumns],
      columnOrder: columns.columnOrder,
      strictColumnOrder: false,
    },
  };
}

const JOIN_HINT = "Left join: all rows from file 1 are kept. Matching values from other files are added.";
const POSITION_HINT = "No join selected — rows are placed side by side by position.";

/** Describes the merge that runs: a join only when file 1 has a key, else by position. */
export function joinHint(joinColumns: readonly string[]): string {
  return joinsOnKey(joinColumns) ? JOIN_HINT : POSITION_HINT;
}

/** "2 files · 1,250 rows", the count in the user's number format. */
export function filesAndRowsLine(fileCount: number, rowCount: number): string {
  return `${fileCount} file${fileCount === 1 ? "" : "s"} · ${formatCount(rowCount)} rows`;
}
