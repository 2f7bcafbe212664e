// Saved merge settings: building one from the page's choices, fitting one to
// a new set of files, and the request that applies one.
import {
  fileColumns,
  includedVerticalColumns,
  joinKeyOf,
  keptEarlierSets,
  sharedColumns,
  upkeepMatchedOrder,
  verticalLists,
  verticalWriteSettings,
} from "../../lib/columns";
import { requestFiles } from "../../lib/request-files";
import type { MergeRequest } from "../../native/commands";
import type { FileEntry, MergeDirection, OutputFormat, Preset, PresetFileColumns } from "../../lib/types";

export const PRESETS_KEY = "presets";

const NO_FILES_MESSAGE = "No valid files loaded.";
const FILES_MISMATCH_MESSAGE = "Selected files do not match saved settings";
const COLUMNS_MISMATCH_MESSAGE = "Columns do not match";

/** The page's choices that a saved setting copies. */
export interface PresetSource {
  files: readonly FileEntry[];
  mergeDirection: MergeDirection;
  keepUnmatched: boolean;
  renameDuplicates: boolean;
  skipDuplicateColumns: boolean;
  joinColumns: readonly string[];
  format: OutputFormat;
  matchedColumnOrder: readonly string[];
}

function readableOf(files: readonly FileEntry[]): FileEntry[] {
  return files.filter((entry) => entry.error === null);
}

function includedColumns(
  readable: readonly FileEntry[],
  joinColumns: readonly string[],
  skipDuplicateColumns: boolean,
): PresetFileColumns[] {
  const earlier = keptEarlierSets(readable);
  return readable.map((entry, idx) => {
    const key = joinKeyOf(joinColumns, idx);
    const own = new Set(entry.config.excludedColumns);
    const included = fileColumns(entry).filter(
      (name) => name === key || !(own.has(name) || (skipDuplicateColumns && earlier[idx].has(name))),
    );
    return { filename: entry.meta.filename, includedColumns: included };
  });
}

/** A saved setting named `name` (already trimmed) from the page's current choices. */
export function buildPreset(name: string, source: PresetSource, savedAt: string): Preset {
  const readable = readableOf(source.files);
  const horizontal = source.mergeDirection === "horizontal";
  const excludedAnywhere = new Set(source.files.flatMap((entry) => entry.config.excludedColumns));
  return {
    name,
    direction: source.mergeDirection,
    keepUnmatched: source.keepUnmatched,
    renameDuplicates: source.renameDuplicates,
    skipDuplicateColumns: source.skipDuplicateColumns,
    format: source.format,
    matchedColumnOrder: horizontal ? [] : source.matchedColumnOrder.filter((column) => !excludedAnywhere.has(column)),
    fileColumns: horizontal ? includedColumns(readable, source.joinColumns, source.skipDuplicateColumns) : [],
    joinColumns: horizontal ? [...source.joinColumns] : [],
    fileOrder: readable.map((entry) => entry.meta.filename),
    savedAt,
  };
}

/** The list after saving: a setting of the same name is replaced, and the saved one goes last. */
export function presetsWithSaved(presets: readonly Preset[], preset: Preset): Preset[] {
  return [...presets.filter((other) => other.name !== preset.name), preset];
}

export function presetsWithout(presets: readonly Preset[], name: string): Preset[] {
  return presets.filter((preset) => preset.name !== name);
}

function asTextList(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((item): item is string => typeof item === "string") : [];
}

function asFormat(value: unknown): OutputFormat {
  return value === "csv" || value === "tsv" || value === "txt" ? value : "xlsx";
}

/**
 * Stored records are taken as they are, but a missing or ill-typed field is
 * read as its empty form so that an old or hand-edited file cannot break the
 * page. Anything but a non-empty list means no saved settings.
 */
export function presetsFromStore(stored: unknown): Preset[] {
  if (!Array.isArray(stored)) return [];
  return stored
    .filter((item): item is Record<string, unknown> => typeof item === "object" && item !== null)
    .map((item) => ({
      name: typeof item.name === "string" ? item.name : String(item.name ?? ""),
      direction: item.direction === "horizontal" ? "horizontal" : "vertical",
      keepUnmatched: item.keepUnmatched === undefined ? true : Boolean(item.keepUnmatched),
      renameDuplicates: Boolean(item.renameDuplicates),
      skipDuplicateColumns: Boolean(item.skipDuplicateColumns),
      format: asFormat(item.format),
      matchedColumnOrder: asTextList(item.matchedColumnOrder),
      fileColumns: Array.isArray(item.fileColumns)
        ? item.fileColumns
            .filter((entry): entry is Record<string, unknown> => typeof entry === "object" && entry !== null)
            .map((entry) => ({
              filename: typeof entry.filename === "string" ? entry.filename : "",
              includedColumns: asTextList(entry.includedColumns),
            }))
        : [],
      joinColumns: asTextList(item.joinColumns),
      fileOrder: asTextList(item.fileOrder),
      savedAt: typeof item.savedAt === "string" ? item.savedAt : "",
    }));
}

/** The file names a setting was saved with, in their order. */
export function presetFileOrder(preset: Preset): string[] {
  if (preset.fileOrder.length > 0) return [...preset.fileOrder];
  return preset.fileColumns.map((entry) => entry.filename).filter((name) => name !== "");
}

function nameKey(name: string): string {
  return name.trim().toLowerCase();
}

/** The setting's files first, in its order, then the rest in their current order. */
function reorderFiles(preset: Preset, files: readonly FileEntry[]): FileEntry[] {
  const names = presetFileOrder(preset).map(nameKey);
  if (names.length === 0) return [...files];
  const taken = new Set<number>();
  const first: FileEntry[] = [];
  for (const name of names) {
    const idx = files.findIndex((entry, pos) => !taken.has(pos) && nameKey(entry.meta.filename) === name);
    if (idx === -1) continue;
    taken.add(idx);
    first.push(files[idx]);
  }
  return [...first, ...files.filter((_, pos) => !taken.has(pos))];
}

/**
 * The file list fitted to a setting: reordered by its file names and, for a
 * side-by-side setting with saved columns, each readable file excluding what
 * the file at its position did not contribute when it was saved.
 */
export function matchPresetFiles(preset: Preset, files: readonly FileEntry[]): FileEntry[] {
  const reordered = reorderFiles(preset, files);
  if (preset.direction !== "horizontal" || preset.fileColumns.length === 0) return reordered;
  let readablePos = -1;
  return reordered.map((entry) => {
    if (entry.error !== null) return entry;
    readablePos += 1;
    const saved = preset.fileColumns[readablePos];
    if (!saved) return entry;
    const included = new Set(saved.includedColumns);
    const excludedColumns = fileColumns(entry).filter((name) => !included.has(name));
    return { ...entry, config: { ...entry.config, excludedColumns } };
  });
}

/** Why a setting does not fit the given readable files, or null when it does. */
export function validatePreset(preset: Preset, readable: readonly FileEntry[]): string | null {
  if (readable.length === 0) return NO_FILES_MESSAGE;
  const present = new Set(readable.map((entry) => nameKey(entry.meta.filename)));
  if (presetFileOrder(preset).some((name) => !present.has(nameKey(name)))) return FILES_MISMATCH_MESSAGE;
  const ordered = reorderFiles(preset, readable);
  if (preset.direction !== "horizontal") {
    if (preset.matchedColumnOrder.length > 0) {
      const firstColumns = new Set(fileColumns(ordered[0]));
      if (preset.matchedColumnOrder.some((name) => !firstColumns.has(name))) return COLUMNS_MISMATCH_MESSAGE;
    }
    return null;
  }
  for (const [idx, saved] of preset.fileColumns.entries()) {
    const entry = ordered[idx];
    if (!entry) return FILES_MISMATCH_MESSAGE;
    const columns = new Set(fileColumns(entry));
    if (saved.includedColumns.some((name) => !columns.has(name))) return COLUMNS_MISMATCH_MESSAGE;
  }
  return null;
}

/** The page's own choices that applying a setting uses: those the setting does not hold. */
export interface ApplyPageChoices {
  selectedUnmatched: readonly string[];
  joinColumns: readonly string[];
  matchedColumnOrder: readonly string[];
}

/**
 * What an applied vertical setting writes, asked for as exactly those columns
 * since the merge alone would leave out those only some files have. A saved
 * order is strict: the card's numbered columns, less what a file now
 * excludes, in that order; the order is still sent so that nothing outside it
 * is written when every one of them is excluded. Without one, the columns the
 * column card shows included once the setting is taken over.
 */
function appliedVerticalColumns(preset: Preset, readable: readonly FileEntry[], page: ApplyPageChoices) {
  const shared = sharedColumns(readable);
  const saved = preset.matchedColumnOrder;
  if (saved.length > 0) {
    const included = includedVerticalColumns(verticalLists(readable, shared, saved), false, []);
    return { ...verticalWriteSettings(included), columnOrder: [...saved] };
  }
  const lists = verticalLists(readable, shared, upkeepMatchedOrder(page.matchedColumnOrder, shared));
  return verticalWriteSettings(includedVerticalColumns(lists, preset.keepUnmatched, page.selectedUnmatched));
}

/**
 * The request that applies a setting to the readable files of the fitted
 * list, whose exclusions `matchPresetFiles` has already set.
 */
export function buildApplyRequest(
  preset: Preset,
  readable: readonly FileEntry[],
  page: ApplyPageChoices,
  outputPath: string,
): MergeRequest {
  const columns =
    preset.direction === "horizontal"
      ? { keepUnmatched: preset.keepUnmatched, selectedUnmatchedColumns: [...page.selectedUnmatched], columnOrder: [] }
      : appliedVerticalColumns(preset, readable, page);
  return {
    files: requestFiles(
      readable,
      readable.map((entry) => [...entry.config.excludedColumns]),
    ),
    settings: {
      outputPath,
      format: preset.format,
      includeHeader: true,
      deduplicate: false,
      mergeDirection: preset.direction,
      keepUnmatched: columns.keepUnmatched,
      selectedUnmatchedColumns: columns.selectedUnmatchedColumns,
      renameDuplicates: preset.renameDuplicates,
      skipDuplicateColumns: preset.skipDuplicateColumns,
      joinColumns: preset.joinColumns.length > 0 ? [...preset.joinColumns] : [...page.joinColumns],
      columnOrder: columns.columnOrder,
      strictColumnOrder: preset.direction !== "horizontal",
    },
  };
}

/** The card's meta line before the date: direction, format and what the setting fixes. */
export function presetSummary(preset: Preset): string {
  const parts = [preset.direction, preset.format.toUpperCase()];
  if (preset.direction === "horizontal") {
    if (preset.joinColumns[0]) parts.push(`join on: ${preset.joinColumns[0]}`);
  } else if (preset.matchedColumnOrder.length > 0) {
    parts.push(`${preset.matchedColumnOrder.length} cols`);
  }
  return parts.join(" · ");
}
