// What MainPage holds: the file list, the merge choices, the merge outcome, the view and the
// saved settings, changed only by the named actions below. Each action says what happened;
// the reducer decides what that changes. An action that changes nothing answers the state
// itself, so the page is not drawn again.
import { moveItem, upkeepMatchedOrder } from "../lib/columns";
import type { FileEntry, MergeDirection, OutputFormat, Preset, ViewTab } from "../lib/types";
import {
  excludeAllColumns,
  includeAllColumns,
  resetExcludedColumns,
  toggleExcludedColumn,
  toggleVerticalExclusion,
} from "../features/columns/exclusions";
import { appendEntries } from "../features/files/file-intake";
import { formatForInput, upkeepJoinColumns, type MergeChoices } from "../features/merge/merge-request";

export interface PageState extends MergeChoices {
  /** Every listed file, failed ones included, in list order. */
  files: FileEntry[];
  selectedUnmatched: string[];
  joinColumns: string[];
  matchedColumnOrder: string[];
  isMerging: boolean;
  savedPath: string | null;
  errorMessage: string | null;
  activeTab: ViewTab;
  presets: Preset[];
  isNamingPreset: boolean;
  presetName: string;
  savedPresetName: string | null;
}

export const INITIAL_PAGE_STATE: PageState = {
  files: [],
  mergeDirection: "vertical",
  keepUnmatched: true,
  selectedUnmatched: [],
  renameDuplicates: false,
  skipDuplicateColumns: false,
  joinColumns: [],
  format: "xlsx",
  matchedColumnOrder: [],
  isMerging: false,
  savedPath: null,
  errorMessage: null,
  activeTab: "merge",
  presets: [],
  isNamingPreset: false,
  presetName: "",
  savedPresetName: null,
};

export type PageAction =
  // The file list. Exclusions address a file by its position among the readable files.
  | { type: "filesProbed"; entries: readonly FileEntry[] }
  | { type: "fileRemoved"; position: number }
  | { type: "fileMoved"; from: number; to: number }
  | { type: "verticalExclusionToggled"; column: string }
  | { type: "exclusionToggled"; readablePos: number; column: string }
  | { type: "allColumnsExcluded"; readablePos: number }
  | { type: "allColumnsIncluded"; readablePos: number }
  | { type: "exclusionsReset" }
  // The merge choices.
  | { type: "unmatchedSelectionChanged"; selection: string[] }
  | { type: "matchedColumnMoved"; from: number; to: number }
  | { type: "directionChosen"; direction: MergeDirection }
  | { type: "keepUnmatchedSet"; value: boolean }
  | { type: "renameDuplicatesSet"; value: boolean }
  | { type: "skipDuplicateColumnsSet"; value: boolean }
  | { type: "joinColumnsChosen"; joinColumns: string[] }
  | { type: "formatChosen"; format: OutputFormat }
  // What follows a change of the file list.
  | { type: "sharedColumnsChanged"; shared: ReadonlySet<string> }
  | { type: "readableFilesChanged"; readable: readonly FileEntry[] }
  | { type: "firstFormatChanged"; format: string }
  // A merge (Merge & Save or Apply).
  | { type: "mergeStarted" }
  | { type: "mergeSaved"; path: string }
  | { type: "mergeFailed"; message: string }
  | { type: "mergeEnded" }
  // The saved file's folder could not be shown.
  | { type: "revealFailed"; message: string }
  // Views.
  | { type: "tabSelected"; tab: ViewTab }
  | { type: "settingsToggled" }
  // Saved settings.
  | { type: "presetTakenOver"; preset: Preset; files: FileEntry[] }
  | { type: "presetsChanged"; presets: Preset[] }
  | { type: "presetsNotStored"; message: string }
  | { type: "settingsNotice"; message: string }
  | { type: "presetNamingStarted" }
  | { type: "presetNameTyped"; name: string }
  | { type: "presetNamingClosed" }
  | { type: "presetSavedNoticeShown"; name: string }
  | { type: "presetSavedNoticeEnded" };

function withFiles(state: PageState, files: FileEntry[]): PageState {
  return { ...state, files };
}

/**
 * A saved setting's choices put on the page. The upkeep that follows the new
 * list then fits the column order and join columns to it, and the output
 * format follows the first file again if the reorder changed its format.
 */
function takeOver(state: PageState, preset: Preset, files: FileEntry[]): PageState {
  const next: PageState = {
    ...state,
    files,
    mergeDirection: preset.direction,
    keepUnmatched: preset.keepUnmatched,
    renameDuplicates: preset.renameDuplicates,
    skipDuplicateColumns: preset.skipDuplicateColumns,
    format: preset.format,
    savedPath: null,
    errorMessage: null,
  };
  if (preset.direction === "horizontal") return { ...next, joinColumns: [...preset.joinColumns] };
  if (preset.matchedColumnOrder.length > 0) return { ...next, matchedColumnOrder: [...preset.matchedColumnOrder] };
  return next;
}

export function pageReducer(state: PageState, action: PageAction): PageState {
  switch (action.type) {
    case "filesProbed":
      return withFiles(state, appendEntries(state.files, action.entries));
    case "fileRemoved":
      return withFiles(
        state,
        state.files.filter((_, idx) => idx !== action.position),
      );
    case "fileMoved":
      return withFiles(state, moveItem(state.files, action.from, action.to));
    case "verticalExclusionToggled":
      return withFiles(state, toggleVerticalExclusion(state.files, action.column));
    case "exclusionToggled":
      return withFiles(state, toggleExcludedColumn(state.files, action.readablePos, action.column));
    case "allColumnsExcluded":
      return withFiles(state, excludeAllColumns(state.files, action.readablePos));
    case "allColumnsIncluded":
      return withFiles(state, includeAllColumns(state.files, action.readablePos));
    case "exclusionsReset":
      return withFiles(state, resetExcludedColumns(state.files));

    case "unmatchedSelectionChanged":
      return { ...state, selectedUnmatched: action.selection };
    case "matchedColumnMoved":
      return { ...state, matchedColumnOrder: moveItem(state.matchedColumnOrder, action.from, action.to) };
    case "directionChosen":
      return { ...state, mergeDirection: action.direction };
    case "keepUnmatchedSet":
      return { ...state, keepUnmatched: action.value };
    case "renameDuplicatesSet":
      return { ...state, renameDuplicates: action.value };
    case "skipDuplicateColumnsSet":
      return { ...state, skipDuplicateColumns: action.value };
    case "joinColumnsChosen":
      return { ...state, joinColumns: action.joinColumns };
    case "formatChosen":
      return { ...state, format: action.format };

    case "sharedColumnsChanged": {
      const order = upkeepMatchedOrder(state.matchedColumnOrder, action.shared);
      return order === state.matchedColumnOrder ? state : { ...state, matchedColumnOrder: order };
    }
    case "readableFilesChanged": {
      const joinColumns = upkeepJoinColumns(state.joinColumns, action.readable);
      return joinColumns === state.joinColumns ? state : { ...state, joinColumns };
    }
    case "firstFormatChanged": {
      const format = formatForInput(action.format);
      return format === state.format ? state : { ...state, format };
    }

    case "mergeStarted":
      return { ...state, isMerging: true, errorMessage: null, savedPath: null };
    case "mergeSaved":
      return { ...state, savedPath: action.path };
    case "mergeFailed":
      return { ...state, errorMessage: action.message };
    case "mergeEnded":
      return { ...state, isMerging: false };
    case "revealFailed":
      return { ...state, errorMessage: action.message };

    case "tabSelected":
      return { ...state, activeTab: action.tab };
    case "settingsToggled":
      return { ...state, activeTab: state.activeTab === "settings" ? "merge" : "settings" };

    case "presetTakenOver":
      return takeOver(state, action.preset, action.files);
    case "presetsChanged":
      return { ...state, presets: action.presets };
    case "presetsNotStored":
    case "settingsNotice":
      return { ...state, errorMessage: action.message };
    case "presetNamingStarted":
      return { ...state, isNamingPreset: true };
    case "presetNameTyped":
      return { ...state, presetName: action.name };
    case "presetNamingClosed":
      return { ...state, isNamingPreset: false, presetName: "" };
    case "presetSavedNoticeShown":
      return { ...state, savedPresetName: action.name };
    case "presetSavedNoticeEnded":
      return { ...state, savedPresetName: null };
  }
}
